/*
 * Saves bounds, values and objective results for model objects, as elements in a doubly linked
 * list with an optional hash index for lookup by object address. Handle methods reject empty
 * handles and forward to KivSolutionI, which finds or adds the element and lets it do the work.
 * Store, restore and feasibility checks instead ask the algorithm's manager for operations
 * matching the object's type and pass them the element. The solution owns its nodes and elements
 * but merely points at the model objects, so it listens for their end and drops the element
 * concerned.
 */
#include "kiv/solution.h"

#include <cmath>
#include <cstring>
#include <ostream>

#include "kiv/algorithm.h"
#include "kiv/collection_handles.h"
#include "kiv/env.h"
#include "kiv/extractable.h"
#include "kiv/linear_expr.h"
#include "kiv/objective.h"
#include "kiv/owned.h"
#include "kiv/properties.h"
#include "kiv/saved_vars.h"
#include "kiv/scope_guard.h"
#include "kiv/solution_manager.h"
#include "kiv/variables.h"

// ---- evolutionary data, elements, list nodes -----------------------------------------------------------

KivEASolutionDataI::~KivEASolutionDataI() = default;

KivSolutionElementI::~KivSolutionElementI() = default;

// Falls back to a fixed label both when there is no extractable and when the extractable has no
// name, so a null pointer never reaches the stream.
void KivSolutionElementI::display(std::ostream& os) const {
  const char* name = extractable_ != nullptr ? extractable_->getName() : nullptr;
  os << (name != nullptr ? name : "KivSolutionElement");
}

KivConstraintI* KivSolutionElementI::makeConstraint() const { return nullptr; }

// Activity is stored as its negation: an element whose flag bits are all clear is active.
// restore() and isFeasible() in KivSolutionI skip inactive elements, while store() does not.
bool KivSolutionElementI::isActive() const { return (flags_ & InactiveFlag) == 0; }

void KivSolutionElementI::deactivate() { flags_ |= InactiveFlag; }

// Clears the one bit and leaves other flags as they were, which matters because copy() carries the
// whole flag word over to clones.
void KivSolutionElementI::activate() { flags_ &= ~InactiveFlag; }

// Default for element classes with nothing to check. The neighbouring restore() and store()
// defaults likewise do nothing, so a subclass overrides just what it supports.
bool KivSolutionElementI::isFeasible(KivAlgorithmI*) { return true; }

void KivSolutionElementI::restore(KivAlgorithmI*) {}

void KivSolutionElementI::store(KivAlgorithmI*) {}

// A node owns its element, so deleting the node is enough. Code that still needs the element's
// extractable must read it before the node goes.
KivSolutionElementListI::~KivSolutionElementListI() { delete element; }

// ---- exceptions --------------------------------------------------------------------------------------

KivSolution::Exception::Exception(const char* message, KivBool copy) : KivException(message, copy) {}
KivSolution::Exception::~Exception() = default;

// Keeps bare pointers to the solution and the extractable, so a handler may use them only while
// both objects still exist. NotPresentException follows the same rule.
KivSolution::AlreadyPresentException::AlreadyPresentException(const KivSolutionI* solution,
                                                              const KivExtractableI* extractable)
    : Exception("Extractable already present in solution"), solution_(solution), extractable_(extractable) {}
KivSolution::AlreadyPresentException::~AlreadyPresentException() = default;

KivSolution::NotPresentException::NotPresentException(const KivSolutionI* solution, const KivExtractableI* extractable)
    : Exception("Extractable not present in solution"), solution_(solution), extractable_(extractable) {}
KivSolution::NotPresentException::~NotPresentException() = default;

KivSolution::OperationNotSupportedException::OperationNotSupportedException(const KivAlgorithmI* algorithm,
                                                                            const char* operation,
                                                                            const char* className)
    : Exception("Solution operation unsupported by this algorithm"),
      algorithm_(algorithm),
      operation_(operation),
      className_(className) {}
KivSolution::OperationNotSupportedException::~OperationNotSupportedException() = default;

// The text is put together here from the stored pointers, not in the constructor, so both strings
// must outlive the exception. A null operation prints as nothing, and a null class name drops the
// "for" part.
void KivSolution::OperationNotSupportedException::print(std::ostream& os) const {
  os << "Solution operation " << (operation_ != nullptr ? operation_ : "") << " not supported by this algorithm";
  if (className_ != nullptr) os << " for " << className_;
}

// ---- iterators ---------------------------------------------------------------------------------------

KivSolution::Iterator::Iterator(const KivSolution& solution) : Iterator(solution.getImpl()) {}

// A null solution gives an iterator that is already at its end, the same state as for an empty
// list.
KivSolution::Iterator::Iterator(const KivSolutionI* solution)
    : solution_(solution), node_(solution != nullptr ? solution->getFirst() : nullptr) {}

// Needs a current node: stepping past the end would dereference null. Dropping the current node
// from the solution also leaves this iterator pointing at deleted memory.
KivSolution::Iterator& KivSolution::Iterator::operator++() {
  node_ = node_->next;
  return *this;
}

KivExtractable KivSolution::Iterator::operator*() const { return KivExtractable(node_->element->getExtractable()); }

KivSolutionElementI* KivSolution::Iterator::getElement() const { return node_ != nullptr ? node_->element : nullptr; }

KivSolution::ObjectIterator::ObjectIterator(const KivSolution& solution, KivTypeToken type)
    : ObjectIterator(solution.getImpl(), type) {}

KivSolution::ObjectIterator::ObjectIterator(const KivSolutionI* solution, KivTypeToken type)
    : type_(type), node_(solution != nullptr ? solution->getFirst() : nullptr) {
  // Moves to the first match at once, so that a fresh iterator either stands on an element of the
  // requested type or is at its end.
  skip();
}

// Stops at the current node if it already matches, so callers that want the next match must step
// first, as operator++ does. Elements without an extractable are passed over because they have no
// type to test.
void KivSolution::ObjectIterator::skip() {
  while (node_ != nullptr) {
    KivExtractableI* e = node_->element->getExtractable();
    if (e != nullptr && e->isType(type_)) return;
    node_ = node_->next;
  }
}

KivSolution::ObjectIterator& KivSolution::ObjectIterator::operator++() {
  node_ = node_->next;
  skip();
  return *this;
}

KivExtractable KivSolution::ObjectIterator::operator*() const {
  return KivExtractable(node_->element->getExtractable());
}

KivSolutionElementI* KivSolution::ObjectIterator::getElement() const {
  return node_ != nullptr ? node_->element : nullptr;
}

// ---- free functions ----------------------------------------------------------------------------------

KivNumVarI* KivSolution::getObjectiveVariable(const KivObjectiveI* objective) {
  // Gives a variable back only when the objective is a single criterion whose expression has no
  // parts and exactly one linear term. Any other shape yields null, so callers must be ready for
  // that.
  if (objective == nullptr || objective->isMultiCriterion()) return nullptr;
  KivNumLinTermI* expr = objective->getExpr();
  if (expr == nullptr || expr->hasParts()) return nullptr;
  KivTermCell* first = expr->getFirstTerm();
  // The second test rejects two or more terms: for x + y the first cell has a successor, and no
  // single variable stands for the objective.
  if (first == nullptr || first->next != nullptr) return nullptr;
  return first->variable;
}

std::ostream& operator<<(std::ostream& os, const KivSolution& solution) {
  solution.display(os);
  return os;
}

// ---- KivSolutionI ------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivSolutionI, KivExtensibleRttiMemoryManagerObjectI)

KivSolutionI::KivSolutionI(KivGenAlloc* memoryManager, const char* name)
    : KivExtensibleRttiMemoryManagerObjectI(memoryManager) {
  if (name != nullptr) setName(name);
}

// Undoes everything the solution holds: evolutionary data, index, nodes with their elements, then
// the manager. The model objects themselves are left alone.
KivSolutionI::~KivSolutionI() {
  delete eaData_;
  eaData_ = nullptr;
  freeIndex();
  KivSolutionElementListI* node = first_;
  while (node != nullptr) {
    KivSolutionElementListI* next = node->next;
    // Must come before the delete, because the extractable is read from the element that the node
    // is about to destroy. It balances the KivWatchEnd call made in addElement().
    KivUnwatchEnd(node->watchedEnv, node->element->getExtractable(), this);
    delete node;
    node = next;
  }
  first_ = last_ = nullptr;
  count_ = 0;
  dropManager();
}

const char* KivSolutionI::getName() const { return holder_ != nullptr ? holder_->getName() : nullptr; }

void KivSolutionI::setEvolutionaryData(KivEASolutionDataI* data) {
  // Setting the same pointer again has to be a no-op, otherwise the next line would delete the
  // object that is then kept. Any other call takes ownership of the new data, and null just
  // discards the old.
  if (data == eaData_) return;
  delete eaData_;
  eaData_ = data;
}

// A borrowed manager is forgotten, an owned one is deleted. Both fields are reset, so a second
// call does nothing.
void KivSolutionI::dropManager() {
  if (manager_ != nullptr && managerBorrowed_ == 0) delete manager_;
  manager_ = nullptr;
  managerBorrowed_ = 0;
}

void KivSolutionI::setSolutionManager(KivSolutionManagerI* manager, bool borrowed) {
  // With an unchanged pointer only the ownership mark is updated. Going through dropManager() here
  // could delete the very manager being set.
  if (manager == manager_) {
    managerBorrowed_ = borrowed ? 1 : 0;
    return;
  }
  dropManager();
  manager_ = manager;
  managerBorrowed_ = borrowed ? 1 : 0;
}

// ---- index -------------------------------------------------------------------------------------------

KivInt KivSolutionI::BucketOf(const KivExtractableI* key, KivInt bucketCount) {
  // The low six address bits are discarded before masking, and the mask replaces a modulo, so
  // bucketCount must be a power of two. For address 0x1240 and 8 buckets, 0x1240 >> 6 is 73, and
  // 73 & 7 gives bucket 1. The key is never dereferenced.
  return static_cast<KivInt>((reinterpret_cast<std::uintptr_t>(key) >> 6) &
                             static_cast<std::uintptr_t>(bucketCount - 1));
}

KivInt KivSolutionI::getIndexBucketCount() const { return index_ != nullptr ? index_->bucketCount : 0; }

void KivSolutionI::freeIndex() {
  if (index_ == nullptr) return;
  // The bucket array goes first because its size is computed from bucketCount, which lives in the
  // index block released next. The sizes passed must match those used when allocating in
  // rebuildIndex().
  memoryManager_->free(index_->buckets,
                       static_cast<std::size_t>(index_->bucketCount) * sizeof(KivSolutionElementListI*));
  memoryManager_->free(index_, sizeof(Index));
  index_ = nullptr;
}

// Builds a fresh table from the list, which is the authoritative record. If an allocation throws,
// index_ stays null and findElement() walks the list, so lookups keep working without the table.
void KivSolutionI::rebuildIndex() {
  // Doubling from 8 keeps the count a power of two, as BucketOf() needs, and at least as large as
  // the number of elements: 20 elements get 32 buckets.
  KivInt buckets = 8;
  while (buckets < count_) buckets *= 2;
  freeIndex();
  auto* index = static_cast<Index*>(memoryManager_->alloc(sizeof(Index)));
  std::size_t bytes = static_cast<std::size_t>(buckets) * sizeof(KivSolutionElementListI*);
  KivSolutionElementListI** table;
  {
    // Until index_ is set, nothing else refers to this first block, so it has to be given back
    // here if allocating the bucket array throws.
    KivOnUnwind freeIndexBlock([&] { memoryManager_->free(index, sizeof(Index)); });
    table = static_cast<KivSolutionElementListI**>(memoryManager_->alloc(bytes));
  }
  std::memset(table, 0, bytes);
  index->owner = this;
  index->buckets = table;
  index->bucketCount = buckets;
  index_ = index;
  for (KivSolutionElementListI* node = first_; node != nullptr; node = node->next) {
    // Links left from an earlier table are cleared, since following one in the new table would
    // lead into the wrong chain.
    node->hashLink = nullptr;
    const KivExtractableI* key = node->element->getExtractable();
    // Elements without an extractable stay in the list but are not indexed.
    if (key == nullptr) continue;
    KivSolutionElementListI** head = &table[BucketOf(key, buckets)];
    bool present = false;
    for (KivSolutionElementListI* n = *head; n != nullptr; n = n->hashLink)
      if (n->element->getExtractable() == key) present = true;
    // If a key occurs twice, the earlier node in the list keeps the slot, which is the same node a
    // plain list walk would find.
    if (present) continue;
    node->hashLink = *head;
    *head = node;
  }
}

KivSolutionElementListI* KivSolutionI::findElement(const KivExtractableI* extractable) const {
  // With an index, one chain decides the answer and a miss is final, so every keyed node must be
  // linked in the table whenever index_ is set. addElement() and dropNode() maintain that.
  if (index_ != nullptr) {
    for (KivSolutionElementListI* n = index_->buckets[BucketOf(extractable, index_->bucketCount)]; n != nullptr;
         n = n->hashLink)
      if (n->element->getExtractable() == extractable) return n;
    return nullptr;
  }
  for (KivSolutionElementListI* n = first_; n != nullptr; n = n->next)
    if (n->element->getExtractable() == extractable) return n;
  return nullptr;
}

// ---- elements ----------------------------------------------------------------------------------------

void KivSolutionI::addElement(KivSolutionElementI* element) {
  // The element is deleted with its node when the addition fails.
  KivOwned<KivSolutionElementI> held(element);
  // Ownership moves from the element guard to the node, whose destructor deletes the element. The
  // guard must let go right after, or a later exception would delete the element twice.
  KivOwned<KivSolutionElementListI> owned(new (memoryManager_) KivSolutionElementListI(memoryManager_, element));
  (void)held.release();
  KivExtractableI* key = element->getExtractable();
  // The index is first built here, before the new node is linked, so a failed allocation leaves
  // the list unchanged. Shorter lists are simply walked.
  if (index_ == nullptr && count_ >= IndexThreshold) rebuildIndex();
  // Rejecting a second element for the same object is what lets lookups, referentEnded() and
  // isEqual() stop at the first match.
  if (findElement(key) != nullptr) throw KivSolution::AlreadyPresentException(this, key);
  if (key != nullptr) {
    // Done while the guard still owns the node, so a failure here cannot leave a half-linked
    // entry. The environment is remembered for the matching KivUnwatchEnd in the destructor.
    KivWatchEnd(key, this);
    owned->watchedEnv = key->getEnv();
  }
  // From here the node belongs to the list, and the steps up to the count are plain pointer
  // updates.
  KivSolutionElementListI* node = owned.release();
  if (index_ != nullptr && key != nullptr) {
    KivSolutionElementListI** head = &index_->buckets[BucketOf(key, index_->bucketCount)];
    node->hashLink = *head;
    *head = node;
  }
  node->previous = last_;
  if (last_ != nullptr)
    last_->next = node;
  else
    first_ = node;
  last_ = node;
  ++count_;
  // The element is in: a failed growth of the index is not reported, lookups then walk the list
  // until the next addition builds the index again.
  if (index_ != nullptr && index_->bucketCount < count_) {
    // rebuildIndex() sizes the table from count_, which already includes the new node. With 32
    // buckets, the 33rd element brings 64.
    try {
      rebuildIndex();
    } catch (...) {
    }
  }
}

// Unlinks the node from the hash chain and the list, then deletes it together with its element.
// The pointer is invalid afterwards, so a caller must not go on to node->next.
void KivSolutionI::dropNode(KivSolutionElementListI* node) {
  if (index_ != nullptr) {
    // Walks the links rather than the nodes, so removing the head of a chain and removing an inner
    // node are the same assignment. For an element without an extractable the search finds nothing
    // and changes nothing.
    for (KivSolutionElementListI** link =
             &index_->buckets[BucketOf(node->element->getExtractable(), index_->bucketCount)];
         *link != nullptr; link = &(*link)->hashLink) {
      if (*link == node) {
        *link = node->hashLink;
        break;
      }
    }
  }
  if (node->previous != nullptr)
    node->previous->next = node->next;
  else
    first_ = node->next;
  if (node->next != nullptr)
    node->next->previous = node->previous;
  else
    last_ = node->previous;
  --count_;
  delete node;
}

// Called with an object that is ending, so it is compared by address and not used otherwise. The
// objective pointer is cleared first, because display() and isBetterThan() would go on to use it.
void KivSolutionI::referentEnded(KivExtractableI* referent) {
  if (referent == objective_) objective_ = nullptr;
  for (KivSolutionElementListI* node = first_; node != nullptr; node = node->next) {
    if (node->element->getExtractable() == referent) {
      dropNode(node);
      // Leaving at once is required, since node has just been deleted; it is also enough, since
      // addElement() allows one element per object.
      return;
    }
  }
}

// The elements stay. Just the remembered environment is cleared, so that the destructor does not
// hand an ended environment to KivUnwatchEnd.
void KivSolutionI::watchedEnvEnded(KivEnvI* env) {
  for (KivSolutionElementListI* node = first_; node != nullptr; node = node->next)
    if (node->watchedEnv == env) node->watchedEnv = nullptr;
}

KivSavedNumVarI* KivSolutionI::addIntVar(KivNumVarI* var) {
  auto* element = new (memoryManager_) KivSavedNumVarI(memoryManager_, var);
  // addElement() takes over the element and deletes it on failure, so no cleanup is needed here,
  // and the pointer returned is valid only because the call came back.
  addElement(element);
  return element;
}

KivSavedNumVarI* KivSolutionI::addNumVar(KivNumVarI* var) {
  auto* element = new (memoryManager_) KivSavedNumVarI(memoryManager_, var);
  addElement(element);
  return element;
}

KivSavedObjectiveI* KivSolutionI::addObjective(KivObjectiveI* objective) {
  auto* element = new (memoryManager_) KivSavedObjectiveI(memoryManager_, objective);
  addElement(element);
  // The first objective added becomes the one used for display and comparison. Later ones are
  // saved as elements without replacing it.
  if (objective_ == nullptr) objective_ = objective;
  return element;
}

KivSolutionElementI* KivSolutionI::getElement(const KivExtractableI* extractable) const {
  KivSolutionElementListI* node = findElement(extractable);
  if (node == nullptr) throw KivSolution::NotPresentException(this, extractable);
  return node->element;
}

// Returns null in two cases: the variable has no element, or its element is of another class.
// Callers that cannot go on without it use getSavedNumVarStrict().
KivSavedNumVarI* KivSolutionI::getSavedNumVar(const KivNumVarI* var) const {
  KivSolutionElementListI* node = findElement(var);
  return node != nullptr ? dynamic_cast<KivSavedNumVarI*>(node->element) : nullptr;
}

KivSavedObjectiveI* KivSolutionI::getSavedObjective(const KivObjectiveI* objective) const {
  KivSolutionElementListI* node = findElement(objective);
  return node != nullptr ? dynamic_cast<KivSavedObjectiveI*>(node->element) : nullptr;
}

// Turns both null cases into NotPresentException, which the getters rely on to dereference the
// result without a test.
KivSavedNumVarI* KivSolutionI::getSavedNumVarStrict(const KivNumVarI* var) const {
  KivSavedNumVarI* saved = getSavedNumVar(var);
  if (saved == nullptr) throw KivSolution::NotPresentException(this, var);
  return saved;
}

KivSavedObjectiveI* KivSolutionI::getSavedObjectiveStrict(const KivObjectiveI* objective) const {
  KivSavedObjectiveI* saved = getSavedObjective(objective);
  if (saved == nullptr) throw KivSolution::NotPresentException(this, objective);
  return saved;
}

// Lets the setters work on a variable that was never added. If the variable already has an element
// of another class, the lookup gives null and the addition throws AlreadyPresentException.
KivSavedNumVarI* KivSolutionI::getOrAddSavedNumVar(KivNumVarI* var) {
  if (KivSavedNumVarI* saved = getSavedNumVar(var)) return saved;
  return addIntVar(var);
}

void KivSolutionI::setMin(KivNumVarI* var, KivInt value) {
  getOrAddSavedNumVar(var)->setMin(static_cast<KivNum>(value));
}

void KivSolutionI::setMax(KivNumVarI* var, KivInt value) {
  getOrAddSavedNumVar(var)->setMax(static_cast<KivNum>(value));
}

void KivSolutionI::setValue(KivNumVarI* var, KivInt value) { getOrAddSavedNumVar(var)->setValue(value); }

KivNum KivSolutionI::getMin(const KivNumVarI* var) const { return getSavedNumVarStrict(var)->getMin(); }

KivNum KivSolutionI::getMax(const KivNumVarI* var) const { return getSavedNumVarStrict(var)->getMax(); }

KivInt KivSolutionI::getIntValue(const KivNumVarI* var) const { return getSavedNumVarStrict(var)->getIntValue(); }

// The solution's tolerance is passed along here, whereas isBound() asks for an exact match, so the
// two can judge the same narrow range differently.
KivNum KivSolutionI::getValue(const KivNumVarI* var) const { return getSavedNumVarStrict(var)->getValue(tolerance_); }

bool KivSolutionI::isBound(const KivNumVarI* var) const { return getSavedNumVarStrict(var)->isBoundExactly(); }

KivNum KivSolutionI::getObjectiveValue(const KivObjectiveI* objective) const {
  return getSavedObjectiveStrict(objective)->getValue();
}

void KivSolutionI::setObjectiveValue(const KivObjectiveI* objective, KivNum value) {
  getSavedObjectiveStrict(objective)->setObjectiveValue(value);
}

void KivSolutionI::activate(const KivExtractableI* extractable) { getElement(extractable)->activate(); }

void KivSolutionI::deactivate(const KivExtractableI* extractable) { getElement(extractable)->deactivate(); }

// ---- copies, comparisons, display --------------------------------------------------------------------

void KivSolutionI::copy(KivExtractableI* extractable, const KivSolutionI* other) {
  // The object must be present in both solutions; if either lacks it, getElement() throws before
  // anything is changed.
  KivSolutionElementI* mine = getElement(extractable);
  mine->copyFrom(other->getElement(extractable));
}

// Merges rather than replaces: shared objects are overwritten, missing ones are cloned and added,
// and elements found only here stay. An exception part way leaves the elements handled so far in
// place.
void KivSolutionI::copy(const KivSolutionI* other) {
  if (other == nullptr || other == this) return;
  for (KivSolutionElementListI* node = other->first_; node != nullptr; node = node->next) {
    KivSolutionElementI* f = node->element;
    if (KivSolutionElementListI* mine = findElement(f->getExtractable())) {
      mine->element->copyFrom(f);
    } else {
      KivSolutionElementI* g = f->makeClone(memoryManager_);
      // Flags and auxiliary data are set separately on the clone, so an inactive element stays
      // inactive in the copy.
      g->setFlags(f->getFlags());
      g->setAuxiliary(f->getAuxiliary());
      addElement(g);
    }
  }
  // The old manager goes even when the other solution has none. Otherwise a new one is built and
  // filled with the other's operations, so neither solution depends on the lifetime of the other's
  // manager.
  dropManager();
  if (other->manager_ != nullptr) {
    KivEnvI* env = KivEnvOfAllocator(memoryManager_);
    KivOwned<KivSolutionManagerI> manager(new (env) KivSolutionManagerI(env));
    manager->copyOperationsFrom(other->manager_);
    manager_ = manager.release();
    managerBorrowed_ = 0;
  }
  // An objective already chosen here wins over the other solution's.
  if (objective_ == nullptr) objective_ = other->objective_;
}

void KivSolutionI::display(KivExtractableI* extractable, std::ostream& os) const {
  getElement(extractable)->display(os);
}

void KivSolutionI::display(std::ostream& os) const {
  const char* name = getName();
  os << (name != nullptr ? name : "KivSolution") << "[ ";
  for (KivSolutionElementListI* node = first_; node != nullptr; node = node->next) {
    node->element->display(os);
    os << " ";
  }
  os << "]";
  if (objective_ == nullptr) return;
  os << " (Obj = ";
  if (KivSavedObjectiveI* saved = getSavedObjective(objective_)) {
    for (KivInt i = 0; i < saved->getCount(); ++i) {
      if (i > 0) os << ", ";
      KivNum v = saved->getValue(i);
      // Whole values are printed as integers because a default stream would show 1234567 as
      // 1.23457e+06. The limit lies just under the largest 64-bit signed value, about 9.22e18, so
      // the cast cannot overflow; infinities and NaN take the other branch.
      if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.2e18)
        os << static_cast<long long>(v);
      else
        os << v;
    }
  }
  os << ")";
}

KivSolutionI* KivSolutionI::makeClone(KivGenAlloc* allocator) const {
  // The guard deletes the partly filled clone if copying throws. Elements are cloned into the
  // given allocator, not the source's.
  KivOwned<KivSolutionI> clone(new (allocator) KivSolutionI(allocator, getName()));
  clone->copy(this);
  return clone.release();
}

bool KivSolutionI::isEqual(const KivSolutionI* other) const {
  // Equal counts make one direction sufficient: with no object listed twice, finding each of the
  // other's objects here means both hold the same set. The order of elements does not matter.
  if (other == nullptr || count_ != other->count_) return false;
  for (KivSolutionElementListI* node = other->first_; node != nullptr; node = node->next) {
    KivSolutionElementListI* mine = findElement(node->element->getExtractable());
    if (mine == nullptr || !mine->element->isEqual(node->element)) return false;
  }
  return true;
}

// A strict comparison: equal values give false, as does any pair that cannot be compared, such as
// solutions with different objectives or without a saved value. A false result therefore does not
// mean the other solution is better.
bool KivSolutionI::isBetterThan(const KivSolutionI* other) const {
  if (other == nullptr || objective_ == nullptr || objective_ != other->objective_) return false;
  KivSavedObjectiveI* mine = getSavedObjective(objective_);
  KivSavedObjectiveI* theirs = other->getSavedObjective(objective_);
  if (mine == nullptr || theirs == nullptr) return false;
  // The sign turns maximizing into minimizing, so one test serves both. Minimizing 10 against 12
  // gives 12 > 10, which is better; maximizing the same pair gives -12 > -10, which is not.
  KivNum s = objective_->getSense() == KivObjective::Minimize ? 1.0 : -1.0;
  if (!objective_->isMultiCriterion()) return s * theirs->getValue(0) > s * mine->getValue(0);
  if (objective_->getCriteria()->getKind() != KivMultiCriterionExprI::StaticLex) return false;
  KivInt n = mine->getCount() < theirs->getCount() ? mine->getCount() : theirs->getCount();
  // The first criterion that differs decides. Minimizing (3, 9) against (3, 7), the 3s tie, then 9
  // > 7 returns false. If the criteria counts differ, just the common leading ones are compared.
  for (KivInt i = 0; i < n; ++i) {
    KivNum v = s * mine->getValue(i);
    KivNum w = s * theirs->getValue(i);
    if (w > v) return true;
    if (v > w) return false;
  }
  return false;
}

// ---- solver operations -------------------------------------------------------------------------------

KivSolutionManagerI* KivSolutionI::requireManager(KivAlgorithmI* algorithm) const {
  // Operations are looked up in the algorithm's own manager, not in the solution's manager_. Both
  // failures are reported before any element is touched.
  if (algorithm == nullptr) throw KivWrongUsage("accessing KivAlgorithm through 0 handle");
  KivSolutionManagerI* manager = algorithm->getSolutionManager();
  if (manager == nullptr) throw KivSolution::Exception("KivSolution: the algorithm has no solution manager");
  return manager;
}

namespace {

KivSolutionOperationsI* operationsFor(KivSolutionManagerI* manager, KivSolutionElementI* element,
                                      KivAlgorithmI* algorithm, const char* operation) {
  KivExtractableI* e = element->getExtractable();
  // Operations are chosen by the type index of the extractable, with index 0 for an element that
  // has none. A missing entry throws, so the callers can use the result directly.
  KivSolutionOperationsI* ops = manager->getOperations(e != nullptr ? e->getTypeIndex() : 0);
  if (ops == nullptr)
    throw KivSolution::OperationNotSupportedException(algorithm, operation, e != nullptr ? e->getClassName() : nullptr);
  return ops;
}

}  // namespace

// Covers inactive elements too, so their saved state also follows the algorithm. If one element's
// type has no operations, those before it have already been stored.
void KivSolutionI::store(KivAlgorithmI* algorithm) {
  KivSolutionManagerI* manager = requireManager(algorithm);
  for (KivSolutionElementListI* node = first_; node != nullptr; node = node->next)
    operationsFor(manager, node->element, algorithm, "store")->store(algorithm, node->element);
}

void KivSolutionI::store(KivExtractableI* extractable, KivAlgorithmI* algorithm) {
  KivSolutionManagerI* manager = requireManager(algorithm);
  KivSolutionElementI* element = getElement(extractable);
  operationsFor(manager, element, algorithm, "store")->store(algorithm, element);
}

void KivSolutionI::restore(KivAlgorithmI* algorithm, const KivSolutionI* other) {
  KivSolutionManagerI* manager = requireManager(algorithm);
  for (KivSolutionElementListI* node = first_; node != nullptr; node = node->next) {
    KivSolutionElementI* element = node->element;
    if (!element->isActive()) continue;
    // An element also present in the other solution is left out, whether it is active there or
    // not. With null nothing is left out.
    if (other != nullptr && other->findElement(element->getExtractable()) != nullptr) continue;
    operationsFor(manager, element, algorithm, "restore")->restore(algorithm, element);
  }
}

void KivSolutionI::restore(KivExtractableI* extractable, KivAlgorithmI* algorithm) {
  KivSolutionManagerI* manager = requireManager(algorithm);
  KivSolutionElementI* element = getElement(extractable);
  if (!element->isActive()) return;
  operationsFor(manager, element, algorithm, "restore")->restore(algorithm, element);
}

// Stops at the first active element that fails. Inactive elements are not asked, so an empty or
// fully inactive solution counts as feasible.
bool KivSolutionI::isFeasible(KivAlgorithmI* algorithm) {
  KivSolutionManagerI* manager = requireManager(algorithm);
  for (KivSolutionElementListI* node = first_; node != nullptr; node = node->next) {
    KivSolutionElementI* element = node->element;
    if (!element->isActive()) continue;
    if (!operationsFor(manager, element, algorithm, "isFeasible")->isFeasible(algorithm, element)) return false;
  }
  return true;
}

bool KivSolutionI::isFeasible(KivExtractableI* extractable, KivAlgorithmI* algorithm) {
  KivSolutionManagerI* manager = requireManager(algorithm);
  KivSolutionElementI* element = getElement(extractable);
  if (!element->isActive()) return true;
  return operationsFor(manager, element, algorithm, "isFeasible")->isFeasible(algorithm, element);
}

// ---- handle ------------------------------------------------------------------------------------------

KivSolution::KivSolution(const KivMemoryManager& memoryManager, const char* name) : impl_(nullptr) {
  if (memoryManager.isEmpty()) throw KivEmptyHandleException("Using empty KivMemoryManager handle.");
  impl_ = new (memoryManager.getImpl()) KivSolutionI(memoryManager.getImpl(), name);
}

KivSolution::KivSolution(const KivEnv& env, const char* name) : impl_(nullptr) {
  if (env.isEmpty()) throw KivEmptyHandleException("Using empty KivEnv handle.");
  KivGenAlloc* alloc = env.getImpl()->getAllocator();
  impl_ = new (alloc) KivSolutionI(alloc, name);
}

KivSolutionI* KivSolution::checked() const {
  if (impl_ == nullptr) throw KivEmptyHandleException("Using empty KivSolution handle.");
  return impl_;
}

// Deletes the implementation and clears this handle alone; any other handle to the same
// implementation must not be used afterwards. Calling it on an empty handle does nothing.
void KivSolution::end() {
  delete impl_;
  impl_ = nullptr;
}

namespace {

KivExtractableI* checkedExtractable(const KivExtractable& e) {
  if (e.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  return e.getImpl();
}

// The cast is not checked at run time. It relies on the callers below, which pass handles typed as
// integer or numeric variables.
KivNumVarI* checkedVar(const KivExtractable& e) { return static_cast<KivNumVarI*>(checkedExtractable(e)); }

}  // namespace

void KivSolution::add(const KivIntVar& var) const { checked()->addIntVar(checkedVar(var)); }

void KivSolution::add(const KivNumVar& var) const { checked()->addNumVar(checkedVar(var)); }

void KivSolution::add(const KivObjective& objective) const {
  checked()->addObjective(static_cast<KivObjectiveI*>(checkedExtractable(objective)));
}

void KivSolution::addElement(KivSolutionElementI* element) const {
  // Checked here because KivSolutionI::addElement() dereferences the element without a test.
  if (element == nullptr) throw KivEmptyHandleException("Using empty handle.");
  checked()->addElement(element);
}

KivSolutionElementI* KivSolution::getElement(const KivExtractable& extractable) const {
  return checked()->getElement(checkedExtractable(extractable));
}

bool KivSolution::contains(const KivExtractable& extractable) const {
  return checked()->findElement(checkedExtractable(extractable)) != nullptr;
}

KivSavedNumVarI* KivSolution::getSavedNumVar(const KivNumVar& var) const {
  return checked()->getSavedNumVar(checkedVar(var));
}

KivSavedObjectiveI* KivSolution::getSavedObjective(const KivObjective& objective) const {
  return checked()->getSavedObjective(static_cast<KivObjectiveI*>(checkedExtractable(objective)));
}

void KivSolution::setMin(const KivIntVar& var, KivInt value) const { checked()->setMin(checkedVar(var), value); }

void KivSolution::setMax(const KivIntVar& var, KivInt value) const { checked()->setMax(checkedVar(var), value); }

void KivSolution::setValue(const KivIntVar& var, KivInt value) const { checked()->setValue(checkedVar(var), value); }

KivNum KivSolution::getMin(const KivNumVar& var) const { return checked()->getMin(checkedVar(var)); }

KivNum KivSolution::getMax(const KivNumVar& var) const { return checked()->getMax(checkedVar(var)); }

KivInt KivSolution::getIntValue(const KivIntVar& var) const { return checked()->getIntValue(checkedVar(var)); }

KivNum KivSolution::getValue(const KivNumVar& var) const { return checked()->getValue(checkedVar(var)); }

bool KivSolution::isBound(const KivNumVar& var) const { return checked()->isBound(checkedVar(var)); }

KivNum KivSolution::getObjectiveValue(const KivObjective& objective) const {
  return checked()->getObjectiveValue(static_cast<KivObjectiveI*>(checkedExtractable(objective)));
}

void KivSolution::setObjectiveValue(const KivObjective& objective, KivNum value) const {
  checked()->setObjectiveValue(static_cast<KivObjectiveI*>(checkedExtractable(objective)), value);
}

void KivSolution::activate(const KivExtractable& extractable) const {
  checked()->activate(checkedExtractable(extractable));
}

void KivSolution::deactivate(const KivExtractable& extractable) const {
  checked()->deactivate(checkedExtractable(extractable));
}

void KivSolution::copy(const KivExtractable& extractable, const KivSolution& other) const {
  checked()->copy(checkedExtractable(extractable), other.checked());
}

void KivSolution::copy(const KivSolution& other) const { checked()->copy(other.checked()); }

KivSolution KivSolution::makeClone(const KivMemoryManager& memoryManager) const {
  if (memoryManager.isEmpty()) throw KivEmptyHandleException("Using empty KivMemoryManager handle.");
  return KivSolution(checked()->makeClone(memoryManager.getImpl()));
}

bool KivSolution::isBetterThan(const KivSolution& other) const { return checked()->isBetterThan(other.checked()); }

bool KivSolution::isEqual(const KivSolution& other) const { return checked()->isEqual(other.checked()); }

KivInt KivSolution::getSize() const { return checked()->getSize(); }

const char* KivSolution::getName() const { return checked()->getName(); }

void KivSolution::setName(const char* name) const { checked()->setName(name); }

void KivSolution::display(std::ostream& os) const { checked()->display(os); }

void KivSolution::store(KivAlgorithmI* algorithm) const { checked()->store(algorithm); }

void KivSolution::restore(KivAlgorithmI* algorithm, const KivSolution& except) const {
  // The second handle is deliberately not run through checked(): an empty one becomes null, which
  // restores every active element.
  checked()->restore(algorithm, except.getImpl());
}

bool KivSolution::isFeasible(KivAlgorithmI* algorithm) const { return checked()->isFeasible(algorithm); }

// Throws if the variable has no saved element, unlike getSavedNumVar(), which returns null.
KivIntSet KivSolution::getDomain(const KivIntVar& var) const {
  return checked()->getSavedNumVarStrict(checkedVar(var))->getIntDomainSet();
}

KivNumSet KivSolution::getDomain(const KivNumVar& var) const {
  return checked()->getSavedNumVarStrict(checkedVar(var))->getNumDomainSet();
}
