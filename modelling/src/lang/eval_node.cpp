/*
 * Implements the nodes of an evaluation graph that cache values and ranges and recompute them on
 * demand. A node is current while its stamp equals the evaluator's; ordinary queries refresh it
 * first, and a change clears the stamps of the nodes that depend on it and pushes the pushable
 * ones. Narrowing intersects the new range with the cached one and aborts the evaluation when
 * nothing remains. Posted constraints react through a small state machine that absorbs repeated
 * pushes. Dependents and iterators hang on cell lists whose old head goes on the evaluator's trail
 * before a cell is added.
 */
#include "kiv/eval_node.h"

#include <cmath>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/data_collection.h"
#include "kiv/data_iterator.h"
#include "kiv/eval_node_scope.h"
#include "kiv/exception.h"
#include "kiv/extractable.h"
#include "kiv/generator.h"
#include "kiv/map.h"
#include "kiv/scope_guard.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_iterator.h"

KIV_RTTI_DEFINE(KivEvalObjectI, KivRtti)
KIV_RTTI_DEFINE(KivEvalExprI, KivEvalObjectI)
KIV_RTTI_DEFINE(KivEvalIndexExprI, KivEvalExprI)
KIV_RTTI_DEFINE(KivEvalNumExprI, KivEvalIndexExprI)
KIV_RTTI_DEFINE(KivEvalIntExprI, KivEvalNumExprI)
KIV_RTTI_DEFINE(KivEvalFloatExprI, KivEvalNumExprI)
KIV_RTTI_DEFINE(KivEvalAnyExprI, KivEvalIndexExprI)
KIV_RTTI_DEFINE(KivEvalConstraintI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalComprehensionI, KivEvalExprI)

// ---- root ---------------------------------------------------------------------------------------

KivEvalObjectI::~KivEvalObjectI() = default;
void KivEvalObjectI::display(std::ostream& os) const { os << "(no display)"; }
void KivEvalObjectI::initIndexLink() { indexLink_ = nullptr; }

// ---- expression nodes ---------------------------------------------------------------------------

// The items of the dependents list reachable from `head`, each with the cell in front of its own
// (none for the head's), so that one leaves the list without a search. Cells are only ever put in
// front, or unlinked through this index; an iteration that ends may move the node's head back to
// an older cell, which the next query notices and follows.
class KivEvalDependentIndex {
public:
  // Lists up to this length are searched cell by cell.
  static constexpr KivInt ShortList = 16;

  explicit KivEvalDependentIndex(KivEvalNodeCell* list) { rebuild(list); }

  // Tests for the key and not for the value, since the first item is listed with a null cell in
  // front.
  bool contains(const void* item) const { return before_.count(item) != 0; }

  // In line with a list whose head is `list`: the cells in front of it are dropped when it is one
  // of the indexed cells (the usual way back), else the index is made again.
  void follow(KivEvalNodeCell* list) {
    if (list == head_) return;
    KivEvalNodeCell* cell = head_;
    // If the index was made for C -> B -> A and the head is back at B, C is erased, B is found and
    // is left with no cell in front. The walk reads the cells of the former head, so these must
    // still be intact.
    for (; cell != nullptr && cell != list; cell = cell->next) before_.erase(cell->item);
    if (cell != list) return rebuild(list);
    head_ = list;
    if (list != nullptr) before_[list->item] = nullptr;
  }
  // `list` is a new cell put in front of the indexed head.
  void pushed(KivEvalNodeCell* list) {
    // The former head now has the new cell in front of it; the new item itself is first and gets
    // null.
    if (list->next != nullptr) before_[list->next->item] = list;
    before_[list->item] = nullptr;
    head_ = list;
  }
  // Unlinks the item's cell from the list whose head is `head` (the indexed one); false when the
  // item is not listed.
  bool remove(const void* item, KivEvalNodeCell*& head) {
    auto found = before_.find(item);
    if (found == before_.end()) return false;
    KivEvalNodeCell* previous = found->second;
    // To remove B from C -> B -> A, previous is C, so C is linked to A and the entry of A becomes
    // C. For the first item previous is null and the caller's head moves instead, which is why it
    // is passed by reference.
    KivEvalNodeCell* cell = previous != nullptr ? previous->next : head;
    KivEvalNodeCell* next = cell->next;
    if (previous != nullptr)
      previous->next = next;
    else
      head = next;
    if (next != nullptr) before_[next->item] = previous;
    before_.erase(found);
    // The head may have moved; without this line follow() would take the list for a changed one.
    head_ = head;
    return true;
  }

private:
  // Walks the list once with the previous cell trailing behind. The map is cleared first, as it
  // may still hold items that are no longer on the list.
  void rebuild(KivEvalNodeCell* list) {
    before_.clear();
    KivEvalNodeCell* previous = nullptr;
    for (KivEvalNodeCell* cell = list; cell != nullptr; previous = cell, cell = cell->next)
      before_.emplace(cell->item, previous);
    head_ = list;
  }

  // Head of the list at the last update. follow() compares it with the node's current head to
  // notice a move.
  KivEvalNodeCell* head_ = nullptr;
  // Leads from a listed item to the cell in front of its own, null for the first item.
  std::unordered_map<const void*, KivEvalNodeCell*> before_;
};

// Defined where the class is complete: a delete through an incomplete type would skip the
// destructor and leak the map.
void KivEvalDependentIndexDelete::operator()(KivEvalDependentIndex* index) const { delete index; }

KivEvalExprI::~KivEvalExprI() = default;

void KivEvalExprI::display(std::ostream& os) const {
  if (source_ != nullptr)
    source_->display(os);
  else
    os << "?";
}

// A plain node does not react to a change; KivEvalConstraintI overrides this to queue itself.
void KivEvalExprI::push() {}
bool KivEvalExprI::isNum() const { return false; }
bool KivEvalExprI::isInt() const { return false; }
bool KivEvalExprI::isSymbol() const { return false; }
bool KivEvalExprI::isAny() const { return false; }
bool KivEvalExprI::isConstraint() const { return false; }
bool KivEvalExprI::isModel() const { return false; }
bool KivEvalExprI::isIndexCell() const { return false; }

void KivEvalExprI::exportSubstitutionAsTupleCellArray(KivInt&, KivTupleCellArrayI*) {
  throw KivNotImplemented("KivEvalExprI::exportSubstitutionAsTupleCellArray");
}

KivTupleCellArrayI* KivEvalExprI::getTupleCellArray() { return nullptr; }
namespace {

// The operands a node hands to visitChild as their parent, in order.
class KivEvalOperandLister : public KivEvalExprVisitor {
public:
  // The callbacks do not descend, so accept() yields a single level of operands. The parent test
  // drops children that are reported under another node.
  explicit KivEvalOperandLister(const KivEvalExprI* parent) : parent_(parent) {}
  void visit(KivEvalExprI*) override {}
  void visitIndex(KivEvalExprI*) override {}
  void visitChild(KivEvalExprI* parent, KivEvalExprI* child) override {
    if (parent == parent_ && child != nullptr) operands_.push_back(child);
  }
  const std::vector<KivEvalExprI*>& getOperands() const { return operands_; }

private:
  const KivEvalExprI* parent_;
  std::vector<KivEvalExprI*> operands_;
};

}  // namespace

// Optional test that decides whether normalisation may enter the operands. While it is null,
// normalize() goes down unconditionally.
KivEvalScopeTest KivEvalOperandScope = nullptr;

void KivEvalExprI::normalize(KivEvalNormalizer* normalizer) {
  // An expression normalised on its own, outside every generator, may hold indexes it is evaluated
  // under later (through substitutions): its operands are left as they are.
  if (KivEvalOperandScope != nullptr && !KivEvalOperandScope(normalizer)) return;
  // The operands are collected before the first one is normalised, so the accept() walk is over by
  // the time nodes may change.
  KivEvalOperandLister lister(this);
  accept(&lister);
  for (KivEvalExprI* operand : lister.getOperands()) operand->normalize(normalizer);
}

// Registers a node once; constants do not change and keep no list. The trail has to see the head
// before it is overwritten, so recordTrail() comes ahead of the assignment.
void KivEvalExprI::addDependent(KivEvalExprI* dependent) {
  if (isConstant() || hasDependent(dependent)) return;
  evaluator_->recordTrail(reinterpret_cast<void**>(&dependents_));
  dependents_ = evaluator_->makeCell(dependent, dependents_);
  // hasDependent brought the index in line with the old head.
  if (dependentIndex_ != nullptr) dependentIndex_->pushed(dependents_);
}

void KivEvalExprI::accept(KivEvalExprVisitor* visitor) {
  if (isIndexNode_ != 0)
    visitor->visitIndex(this);
  else
    visitor->visit(this);
}

bool KivEvalExprI::isDummyGenerator() const { return false; }

// Tells whether the values of this index may repeat over the comprehension. Without a real
// generator the answer is 0. With a single one that runs over this index it is that generator's
// hasRepeatedValues(). Otherwise it is 1, the cautious answer: with two generators, the second can
// bring up the same value of the first again.
KivInt KivEvalExprI::checkGeneratorDependency(KivEvalComprehensionI* comprehension) {
  KivInt counted = 0;
  KivEvalExprI* first = nullptr;
  for (KivInt i = 0; i < comprehension->getCount(); ++i) {
    KivEvalExprI* generator = comprehension->getGenerator(i);
    // Dummy generators add no repetition, so they do not count towards the single-generator case.
    if (generator->isDummyGenerator()) continue;
    if (counted++ == 0) first = generator;
  }
  if (counted == 0) return 0;
  if (counted == 1 && first->getIndexLink() == indexLink_ && first->getSource() != nullptr) {
    KivExtractableI* source = first->getSource();
    if (source->isType(KivGeneratorI::GetTypeInfo())) return static_cast<KivGeneratorI*>(source)->hasRepeatedValues();
  }
  // The index of the only generator: its own node has no index link, the generator's has.
  if (counted == 1 && first->getIndexLink() != nullptr && first->getIndexLink() == source_ &&
      first->getSource() != nullptr && first->getSource()->isType(KivGeneratorI::GetTypeInfo()))
    return static_cast<KivGeneratorI*>(first->getSource())->hasRepeatedValues();
  return 1;
}

// The collection queries from here on have no meaning for a plain expression. A node type that
// holds a collection overrides those it supports, so a call that gets this far is a misuse.
bool KivEvalExprI::isCollectionBound() {
  throw KivWrongUsage("KivEvalExprI::isCollectionBound : Not a collection expression");
}
KivInt KivEvalExprI::getSize() { throw KivWrongUsage("Should not be called"); }
KivRtti* KivEvalExprI::getFreeCopyOfValue() { throw KivWrongUsage("KivEvalExprI::getFreeCopyOfValue"); }
KivIntCollectionI* KivEvalExprI::getSubstitutionAsIntCollection() {
  throw KivWrongUsage("KivEvalExprI::getSubstitutionAsIntCollection");
}
KivNumCollectionI* KivEvalExprI::getSubstitutionAsNumCollection() {
  throw KivWrongUsage("KivEvalExprI::getSubstitutionAsIntCollection");
}
KivAnyCollectionI* KivEvalExprI::getSubstitutionAsAnyCollection() {
  throw KivWrongUsage("KivEvalExprI::getSubstitutionAsIntCollection");
}
KivTupleSetI* KivEvalExprI::getSubstitutionAsTupleSet() {
  throw KivWrongUsage("KivEvalExprI::getSubstitutionAsTupleSet");
}
void KivEvalExprI::substituteTo(KivTupleI*, KivInt) { throw KivNotImplemented("KivEvalExprI::substituteTo"); }

KivIntDataIterator* KivEvalExprI::makeIntCollectionIterator() {
  throw KivWrongUsage("KivEvalExprI::makeIntCollectionIterator : Not a int collection expression");
}
KivNumDataIterator* KivEvalExprI::makeNumCollectionIterator() {
  throw KivWrongUsage("KivEvalExprI::makeNumCollectionIterator : Not a float collection expression");
}
KivAnyDataIterator* KivEvalExprI::makeAnyCollectionIterator() {
  throw KivWrongUsage("KivEvalExprI::makeAnyCollectionIterator : Not a collection expression");
}
KivTupleIterator* KivEvalExprI::makeTupleCollectionIterator() {
  throw KivWrongUsage("KivEvalExprI::makeTupleCollectionIterator : Not a collection expression");
}

// Puts the iterator on the list that resetIterators() walks. As the old head goes on the trail
// first, the entry can leave again when the head is put back.
void KivEvalExprI::recordIterator(KivDataIterator* iterator) {
  evaluator_->recordTrail(reinterpret_cast<void**>(&iterators_));
  iterators_ = evaluator_->makeCell(iterator, iterators_);
}

namespace {

// The shared iterator of a node: made once by `make` (which records it), then pointed at the
// node's current collection (none when the node has no value) and rewound; the node's iterator
// list is set aside meanwhile, so that the collection query does not detach it.
template <class Iterator>
Iterator* sharedIterator(void*& shared, KivEvalNodeCell*& iterators, KivEvalExprI* node,
                         Iterator* (*make)(KivEvalExprI*), KivDiscreteDataCollectionI* (*current)(KivEvalExprI*)) {
  // One void* slot serves the different iterator types, so a node has to be asked for the same
  // type each time: the cast below assumes the type of the first request.
  if (shared == nullptr) shared = make(node);
  auto* iterator = static_cast<Iterator*>(shared);
  KivEvalNodeCell* kept = iterators;
  iterators = nullptr;
  KivDiscreteDataCollectionI* collection = nullptr;
  try {
    collection = current(node);
  } catch (const KivModelEvaluator::Unbound&) {
    collection = nullptr;
  }
  iterators = kept;
  // The rewind follows the change of collection, so that the start position is that of the new
  // one.
  iterator->setCollection(collection);
  iterator->reset();
  return iterator;
}

}  // namespace

KivIntDataIterator* KivEvalExprI::getIntCollectionIterator() {
  return sharedIterator<KivIntDataIterator>(
      sharedIterator_, iterators_, this, [](KivEvalExprI* n) { return n->makeIntCollectionIterator(); },
      [](KivEvalExprI* n) -> KivDiscreteDataCollectionI* { return n->getSubstitutionAsIntCollection(); });
}

KivNumDataIterator* KivEvalExprI::getNumCollectionIterator() {
  return sharedIterator<KivNumDataIterator>(
      sharedIterator_, iterators_, this, [](KivEvalExprI* n) { return n->makeNumCollectionIterator(); },
      [](KivEvalExprI* n) -> KivDiscreteDataCollectionI* { return n->getSubstitutionAsNumCollection(); });
}

KivAnyDataIterator* KivEvalExprI::getAnyCollectionIterator() {
  return sharedIterator<KivAnyDataIterator>(
      sharedIterator_, iterators_, this, [](KivEvalExprI* n) { return n->makeAnyCollectionIterator(); },
      [](KivEvalExprI* n) -> KivDiscreteDataCollectionI* { return n->getSubstitutionAsAnyCollection(); });
}

// The return type of the first lambda converts the tuple iterator to KivAnyDataIterator* before it
// is stored as void*, so that the cast back in sharedIterator() starts from the same pointer type.
KivAnyDataIterator* KivEvalExprI::getTupleCollectionIterator() {
  return sharedIterator<KivAnyDataIterator>(
      sharedIterator_, iterators_, this,
      [](KivEvalExprI* n) -> KivAnyDataIterator* { return n->makeTupleCollectionIterator(); },
      [](KivEvalExprI* n) -> KivDiscreteDataCollectionI* { return n->getSubstitutionAsAnyCollection(); });
}

// Detaches the recorded iterators and the shared one, so that they do not go on reading a
// collection the node no longer stands for.
void KivEvalExprI::resetIterators() {
  for (KivEvalNodeCell* c = iterators_; c != nullptr; c = c->next)
    static_cast<KivDataIterator*>(c->item)->setCollection(nullptr);
  if (sharedIterator_ != nullptr) static_cast<KivDataIterator*>(sharedIterator_)->setCollection(nullptr);
}

// Drops the list first, so resetIterators() reaches the shared iterator and leaves the recorded
// ones as they are. With the two lines swapped, the recorded ones would be detached as well.
void KivEvalExprI::forgetIterators() {
  iterators_ = nullptr;
  resetIterators();
}

bool KivEvalExprI::isCollectionConst() const { return false; }
bool KivEvalExprI::isCollectionCell() const { return false; }
bool KivEvalExprI::isLastDimSubMap() const { return false; }
bool KivEvalExprI::isConstant() const { return false; }
bool KivEvalExprI::isConstantRange() const { return false; }
void KivEvalExprI::markEvaluated() { stamp_ = evaluator_->getStamp(); }
KivInt KivEvalExprI::getLeafCount() const { return 1; }
KivInt KivEvalExprI::getArity() const { return 1; }

// Stamp 0 serves as the mark of a stale node, which holds as long as the evaluator's own stamp is
// not 0.
bool KivEvalExprI::isFresh() const { return stamp_ == evaluator_->getStamp(); }

// Marks the node stale, lets it react if it is pushable, and then does the same for what depends
// on it. The stamp goes first so that a reaction does not work with the old value.
void KivEvalExprI::touch() {
  stamp_ = 0;
  if (pushable_ != 0) push();
  invalidateDependents();
}

namespace {

// The nodes waiting in the invalidation walks of the thread, innermost walk on top (a node pushed
// during a walk may start a walk of its own).
thread_local std::vector<KivEvalExprI*> InvalidationWork;

// Puts the list's nodes on the work stack so that the last cell comes off first.
void stackList(std::vector<KivEvalExprI*>& work, KivEvalNodeCell* cell) {
  for (; cell != nullptr; cell = cell->next) work.push_back(static_cast<KivEvalExprI*>(cell->item));
}

// Handles a list from its last cell to its first, each node followed by its own dependents, and so
// on down: the order of a walk that recurses on the rest of a list before the list's first node.
// The work waits on an explicit stack, so long lists and long chains cost no call depth.
void invalidateList(KivEvalNodeCell* list) {
  // For a list A -> B where B has the dependent D, the order is B, D, A. There are no visited
  // marks: a node reached along two paths is handled twice, and the walk ends only if the
  // dependents form no cycle.
  if (list == nullptr) return;
  std::vector<KivEvalExprI*>& work = InvalidationWork;
  // Entries below this mark belong to an outer walk on the same thread; this walk is done when the
  // stack is back at the mark.
  const std::size_t base = work.size();
  // A failure of a pushed node leaves the work of this walk behind.
  KivAtScopeExit drop([&work, base] { work.resize(base); });
  stackList(work, list);
  while (work.size() > base) {
    // The node is copied out and taken off before push(), which may start a nested walk on the
    // same vector and move its storage.
    KivEvalExprI* node = work.back();
    work.pop_back();
    node->clearStamp();
    if (node->isPushable()) node->push();
    // Read after push(), so that dependents added by it are covered too.
    stackList(work, node->getDependents());
  }
}

// Clears the stamps of the lists waiting on `pending` and of everything that depends on their
// nodes, the lists still to walk waiting on the heap: the rare walk that outgrows the small stack
// of clearStamps.
[[gnu::noinline]] void clearStampsOnHeap(KivEvalNodeCell* const* pending, int count) {
  // Takes the waiting lists over into a vector that can grow. They are finished on return, so the
  // caller can go on with an empty array.
  std::vector<KivEvalNodeCell*> work(pending, pending + count);
  while (!work.empty()) {
    KivEvalNodeCell* cell = work.back();
    work.pop_back();
    for (; cell != nullptr; cell = cell->next) {
      auto* node = static_cast<KivEvalExprI*>(cell->item);
      node->clearStamp();
      if (KivEvalNodeCell* dependents = node->getDependents()) work.push_back(dependents);
    }
  }
}

// Clears the stamps of the list's nodes and of everything that depends on them. Nothing is pushed,
// so the order does not matter: the lists still to walk wait on a small stack of the walk's own (a
// generator clears its index's dependents at every combination, a few nodes), handed over whole
// to clearStampsOnHeap when it is full.
void clearStamps(KivEvalNodeCell* list) {
  constexpr int LocalDepth = 32;
  KivEvalNodeCell* local[LocalDepth];
  int top = 0;
  for (KivEvalNodeCell* cell = list;;) {
    for (; cell != nullptr; cell = cell->next) {
      auto* node = static_cast<KivEvalExprI*>(cell->item);
      node->clearStamp();
      KivEvalNodeCell* dependents = node->getDependents();
      if (dependents == nullptr) continue;
      // When 32 lists are waiting and another one turns up, the 32 are finished on the heap, top
      // goes back to 0 and the new list takes slot 0.
      if (top == LocalDepth) [[unlikely]] {
        clearStampsOnHeap(local, top);
        top = 0;
      }
      local[top++] = dependents;
    }
    if (top == 0) return;
    cell = local[--top];
  }
}

}  // namespace

void KivEvalExprI::invalidateDependents() { invalidateList(dependents_); }

// Makes the node and its dependents stale without reactions: unlike touch() it does not push, so
// posted constraints are not queued again.
void KivEvalExprI::clearStampDeep() {
  stamp_ = 0;
  clearStamps(dependents_);
}

// The head may have moved back since the last query, so the index is brought in line before it is
// used. Null means that the list is still searched cell by cell.
KivEvalDependentIndex* KivEvalExprI::syncedDependentIndex() const {
  if (dependentIndex_ != nullptr) dependentIndex_->follow(dependents_);
  return dependentIndex_.get();
}

bool KivEvalExprI::hasDependent(const KivEvalExprI* node) const {
  if (KivEvalDependentIndex* index = syncedDependentIndex()) return index->contains(node);
  KivInt length = 0;
  for (KivEvalNodeCell* c = dependents_; c != nullptr; c = c->next, ++length)
    if (c->item == node) return true;
  // Made after a failed search that passed more than ShortList cells: a list of 16 stays linear,
  // one of 17 gets an index. A successful search returns earlier and builds nothing.
  if (length > KivEvalDependentIndex::ShortList) dependentIndex_.reset(new KivEvalDependentIndex(dependents_));
  return false;
}

void KivEvalExprI::removeDependent(const KivEvalExprI* node) {
  if (isConstant()) return;
  if (KivEvalDependentIndex* index = syncedDependentIndex()) {
    index->remove(node, dependents_);
    return;
  }
  // link is the place that points to the current cell, so the first cell and later ones are
  // unlinked alike. After a removal it stays where it is, because the next cell has moved up to
  // it.
  for (KivEvalNodeCell** link = &dependents_; *link != nullptr;) {
    if ((*link)->item == node)
      *link = (*link)->next;
    else
      link = &(*link)->next;
  }
}

// ---- index nodes --------------------------------------------------------------------------------

KivEvalIndexExprI::~KivEvalIndexExprI() = default;
void KivEvalIndexExprI::useIndexer(KivTupleSetI*) {}
KivTupleSetI* KivEvalIndexExprI::getValueTupleSet() { return nullptr; }
KivInt KivEvalIndexExprI::getMapIndex(KivMapI*) { throw KivNotImplemented("KivEvalIndexExprI::getMapIndex"); }
KivInt KivEvalIndexExprI::getTupleMapIndex(KivAbstractMapI*) {
  throw KivNotImplemented("KivEvalIndexExprI::getTupleMapIndex");
}

namespace {

// Tuple map positions are looked up through the indexer of dimension 0, so a map without one is
// refused before getIndexPosition() is called.
KivAbstractMapI* checkedTupleMap(KivAbstractMapI* map, const char* message) {
  if (map == nullptr || map->getIndexer(0) == nullptr) throw KivWrongUsage(message);
  return map;
}

}  // namespace

// ---- numeric nodes ------------------------------------------------------------------------------

KivEvalNumExprI::~KivEvalNumExprI() = default;
bool KivEvalNumExprI::isNum() const { return true; }
// By default the bounds are fetched the ordinary way; the integer and float nodes below return
// their cached bounds instead.
KivNum KivEvalNumExprI::getMinNoRefresh() { return getMin(); }
KivNum KivEvalNumExprI::getMaxNoRefresh() { return getMax(); }

KivExtractableI* KivEvalNumExprI::getSubstitutionAsValue() { return nullptr; }

bool KivEvalNumExprI::isDecisionExpr() const { return false; }

KivExtractableI* KivEvalIntExprI::getSubstitutionAsValue() { return makeValue(); }

KivExtractableI* KivEvalFloatExprI::getSubstitutionAsValue() { return makeValue(); }

KivExtractableI* KivEvalFloatExprI::makeValue() { return nullptr; }

// For a bound node the two ends of the range coincide, so the minimum is the value.
KivNum KivEvalNumExprI::getSubstitutionAsNum() {
  if (!isBound()) throw KivWrongUsage("No substitution as num for this expression");
  return getMin();
}

KivQelObject KivEvalNumExprI::getKey(KivMapI*) { return KivQelObject(getMin()); }

KivInt KivEvalNumExprI::getMapIndex(KivMapI* map) { return map->getPositionForEvaluator(getKey(map)); }

KivInt KivEvalNumExprI::getTupleMapIndex(KivAbstractMapI* map) {
  checkedTupleMap(map, "Using KivTupleMap without indexer");
  return map->getIndexPosition(getKey(nullptr), 0);
}

// Sets a range of one value. Since setRange() intersects, a value outside the current range aborts
// the evaluation instead of replacing it.
void KivEvalNumExprI::substituteTo(KivTupleI* holder, KivInt position) {
  KivNum value = holder->getNumValue(position);
  setRange(value, value);
}

// The key has to match the element type of the indexer: over a numeric collection the integer 3 is
// looked up as 3.0, otherwise as 3. Without a map it stays an integer.
KivQelObject KivEvalIntExprI::getKey(KivMapI* map) {
  refreshRange();
  KivDiscreteDataCollectionI* indexer = map != nullptr ? map->getIndexer(0) : nullptr;
  if (indexer != nullptr && indexer->isNumCollection()) return KivQelObject(static_cast<KivNum>(min_));
  return KivQelObject(min_);
}

void KivEvalIntExprI::substituteTo(KivTupleI* holder, KivInt position) {
  auto value = static_cast<KivNum>(holder->getIntValue(position));
  setRange(value, value);
}

namespace {

// Limits the value before the cast, as converting a number outside the integer range is undefined.
// Infinity becomes KivEvalIntMax and minus infinity -KivEvalIntMax.
KivInt clampInt(KivNum v) {
  if (v > static_cast<KivNum>(KivEvalIntMax)) return KivEvalIntMax;
  if (v < -static_cast<KivNum>(KivEvalIntMax)) return -KivEvalIntMax;
  return static_cast<KivInt>(v);
}

KivTupleCell& cellAt(KivTupleCellArrayI* cells, KivInt position) { return (*cells)[position]; }

}  // namespace

KivEvalIntExprI::~KivEvalIntExprI() = default;
bool KivEvalIntExprI::isInt() const { return true; }

// The stamp is stored only after computeRange() has returned: if the computation throws, the node
// stays stale and is computed again at the next query.
void KivEvalIntExprI::refreshRange() {
  KivInt now = evaluator_->getStamp();
  if (stamp_ == now) return;
  computeRange();
  stamp_ = now;
}

bool KivEvalIntExprI::isBound() {
  refreshRange();
  return min_ == max_;
}

void KivEvalIntExprI::getRange(KivNum& lb, KivNum& ub) {
  refreshRange();
  lb = static_cast<KivNum>(min_);
  ub = static_cast<KivNum>(max_);
}

KivNum KivEvalIntExprI::getMin() { return static_cast<KivNum>(getIntMin()); }
KivNum KivEvalIntExprI::getMax() { return static_cast<KivNum>(getIntMax()); }
// Reads the cached bound as it is, which may be out of date when the stamp is old.
KivNum KivEvalIntExprI::getMinNoRefresh() { return static_cast<KivNum>(min_); }
KivNum KivEvalIntExprI::getMaxNoRefresh() { return static_cast<KivNum>(max_); }

KivInt KivEvalIntExprI::getIntMin() {
  refreshRange();
  return min_;
}

KivInt KivEvalIntExprI::getIntMax() {
  refreshRange();
  return max_;
}

// Rounds towards the inside of the range: an integer that is at least 2.3 is at least 3. In the
// same way setMax() turns 2.7 into 2.
void KivEvalIntExprI::setMin(KivNum value) { setIntMin(clampInt(std::ceil(value))); }
void KivEvalIntExprI::setMax(KivNum value) { setIntMax(clampInt(std::floor(value))); }

// From [0, 10], a minimum of 4 gives [4, 10] and invalidates the dependents, 0 or less changes
// nothing, and 11 aborts the evaluation. The code counts on abortEvaluation() not returning, since
// the next line would store crossed bounds.
void KivEvalIntExprI::setIntMin(KivInt value) {
  refreshRange();
  if (value <= min_) return;
  if (value > max_) evaluator_->abortEvaluation();
  setRangeInternal(value, max_);
  invalidateDependents();
}

// Mirror image of setIntMin(): from [0, 10], a maximum of 6 gives [0, 6], 10 or more changes
// nothing, and -1 aborts.
void KivEvalIntExprI::setIntMax(KivInt value) {
  refreshRange();
  if (value >= max_) return;
  if (value < min_) evaluator_->abortEvaluation();
  setRangeInternal(min_, value);
  invalidateDependents();
}

void KivEvalIntExprI::setRange(KivNum lb, KivNum ub) { setIntRange(clampInt(std::ceil(lb)), clampInt(std::floor(ub))); }

// Intersects the range with [lo, hi]: [0, 10] with [5, 20] gives [5, 10], with [-3, 12] it stays
// as it is, and with [11, 20] the evaluation is aborted. A crossed request aborts before anything
// is computed; setRange() can produce one by rounding, as 5.2 to 5.8 becomes 6 to 5.
void KivEvalIntExprI::setIntRange(KivInt lo, KivInt hi) {
  if (hi < lo) evaluator_->abortEvaluation();
  refreshRange();
  if (lo <= min_ && max_ <= hi) return;
  if (hi < min_ || lo > max_) evaluator_->abortEvaluation();
  KivInt oldMin = min_;
  KivInt oldMax = max_;
  setRangeInternal(lo > min_ ? lo : min_, hi < max_ ? hi : max_);
  // Compares the stored bounds and not the requested ones, because setRangeInternal() has
  // overrides that decide what is stored, as in KivEvalConstraintI.
  if (min_ != oldMin || max_ != oldMax) invalidateDependents();
}

// The range cannot hold a hole, so a removal takes effect at an end of it. From [0, 10], removing
// [0, 3] gives lo = 4 and hi = 10, removing [7, 12] gives 0 and 6, removing [3, 5] changes
// nothing, and removing [-1, 11] gives lo = 12 and hi = -2, which aborts.
void KivEvalIntExprI::removeRange(KivInt a, KivInt b) {
  refreshRange();
  if (b < min_ || a > max_) return;
  KivInt lo = min_ < a ? min_ : b + 1;
  KivInt hi = b < max_ ? max_ : a - 1;
  if (min_ < a && b < max_) return;  // a hole inside the range
  if (hi < lo) evaluator_->abortEvaluation();
  KivInt oldMin = min_;
  KivInt oldMax = max_;
  setRangeInternal(lo, hi);
  if (min_ != oldMin || max_ != oldMax) invalidateDependents();
}

KivInt KivEvalIntExprI::getSubstitutionAsInt() {
  if (!isBound()) throw KivWrongUsage("No substitution as int for this expression");
  return min_;
}

KivNum KivEvalIntExprI::getSubstitutionAsNum() { return static_cast<KivNum>(getSubstitutionAsInt()); }

void KivEvalIntExprI::reportIfViolated(KivExtractableI*) {}

KivExtractableI* KivEvalIntExprI::makeValue() { return nullptr; }

// Writes one cell and advances position, so that successive exports into the same array fill
// successive cells. An unbound node throws before it writes.
void KivEvalIntExprI::exportSubstitutionAsTupleCellArray(KivInt& position, KivTupleCellArrayI* cells) {
  if (!isBound()) throw KivModelEvaluator::Unbound(source_);
  cellAt(cells, position) = KivTupleCell::makeInt(min_);
  ++position;
}

KivEvalFloatExprI::KivEvalFloatExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source)
    : KivEvalNumExprI(evaluator, source), lb_(-INFINITY), ub_(INFINITY) {}

KivEvalFloatExprI::KivEvalFloatExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivNum lb, KivNum ub)
    : KivEvalNumExprI(evaluator, source), lb_(lb), ub_(ub) {
  // A NaN bound is refused at once: ordered comparisons with NaN are false, so the range tests
  // further down would let it through.
  if (std::isnan(lb)) throw KivInvalidExpression(source, KivQelObject(lb), KivQelObject(lb), 11);
  if (std::isnan(ub)) throw KivInvalidExpression(source, KivQelObject(ub), KivQelObject(ub), 11);
}

KivEvalFloatExprI::~KivEvalFloatExprI() = default;

// Body shared by refresh() and the accessors below, which call it directly. As with integers, the
// stamp is written last so that a failed computation leaves the node stale.
inline void KivEvalFloatExprI::refreshHere() {
  KivInt now = evaluator_->getStamp();
  if (stamp_ == now) [[likely]]
    return;
  computeRange();
  stamp_ = now;
}

void KivEvalFloatExprI::refresh() { refreshHere(); }

// Bound means exactly equal ends, without a tolerance.
bool KivEvalFloatExprI::isBound() {
  refreshHere();
  return lb_ == ub_;
}

void KivEvalFloatExprI::getRange(KivNum& lb, KivNum& ub) {
  refreshHere();
  lb = lb_;
  ub = ub_;
}

KivNum KivEvalFloatExprI::getMin() {
  refreshHere();
  return lb_;
}

KivNum KivEvalFloatExprI::getMax() {
  refreshHere();
  return ub_;
}

KivNum KivEvalFloatExprI::getMinNoRefresh() { return lb_; }
KivNum KivEvalFloatExprI::getMaxNoRefresh() { return ub_; }

// Same scheme as for integers but without rounding: from [0, 1], a minimum of 1 gives the bound
// range [1, 1] and 1.5 aborts.
void KivEvalFloatExprI::setMin(KivNum value) {
  refreshHere();
  if (value <= lb_) return;
  if (value > ub_) evaluator_->abortEvaluation();
  setRangeInternal(value, ub_);
  invalidateDependents();
}

void KivEvalFloatExprI::setMax(KivNum value) {
  refreshHere();
  if (value >= ub_) return;
  if (value < lb_) evaluator_->abortEvaluation();
  setRangeInternal(lb_, value);
  invalidateDependents();
}

// Crossed and disjoint requests abort, touching ones do not: [0, 1] with [1, 2] gives [1, 1]. A
// request that covers the current range returns early and disturbs no dependents.
void KivEvalFloatExprI::setRange(KivNum a, KivNum b) {
  if (a > b) evaluator_->abortEvaluation();
  refreshHere();
  if (a <= lb_ && b >= ub_) return;
  if (b < lb_ || a > ub_) evaluator_->abortEvaluation();
  KivNum oldLb = lb_;
  KivNum oldUb = ub_;
  setRangeInternal(a > lb_ ? a : lb_, b < ub_ ? b : ub_);
  if (lb_ != oldLb || ub_ != oldUb) invalidateDependents();
}

void KivEvalFloatExprI::exportSubstitutionAsTupleCellArray(KivInt& position, KivTupleCellArrayI* cells) {
  if (!isBound()) throw KivModelEvaluator::Unbound(source_);
  cellAt(cells, position) = KivTupleCell::makeNum(lb_);
  ++position;
}

// ---- symbol and tuple nodes ---------------------------------------------------------------------

KivEvalAnyExprI::~KivEvalAnyExprI() = default;
bool KivEvalAnyExprI::isAny() const { return true; }

// A null value_ after computeValue() means that the node has no value. That is a valid result and
// gets stamped, so it is not computed again until the stamp is out of date.
void KivEvalAnyExprI::refresh() {
  KivInt now = evaluator_->getStamp();
  if (stamp_ == now) return;
  computeValue();
  stamp_ = now;
}

bool KivEvalAnyExprI::isBound() {
  refresh();
  return value_ != nullptr;
}

// Throws for a missing value and names the source; getValueOrNull() is the query for callers that
// can do without one.
void* KivEvalAnyExprI::getValue() {
  refresh();
  if (value_ == nullptr) throw KivModelEvaluator::Unbound(source_);
  return value_;
}

void* KivEvalAnyExprI::getValueOrNull() {
  refresh();
  return value_;
}

void KivEvalAnyExprI::setValueInternal(void* value) { value_ = value; }

namespace {

bool sameValue(KivEvalAnyExprI* node, void* a, void* b) {
  if (a == b) return true;
  // Values of kind 1 are compared by pointer alone: anyKey() reads such a pointer as an integer,
  // so it must not be followed as an object.
  if (a == nullptr || b == nullptr || node->getValueKind() == 1) return false;
  auto* x = static_cast<KivRtti*>(a);
  auto* y = static_cast<KivRtti*>(b);
  // Two symbol objects may still be equal, which KivEqualSymbols() decides; an object of another
  // type equals just itself.
  if (!x->isType(KivSymbolI::GetTypeInfo()) || !y->isType(KivSymbolI::GetTypeInfo())) return false;
  return KivEqualSymbols(static_cast<KivSymbolI*>(x), static_cast<KivSymbolI*>(y)) != 0;
}

}  // namespace

// Once a value is there, the same one is accepted without effect and a different one aborts the
// evaluation.
void KivEvalAnyExprI::setValue(void* value) {
  refresh();
  if (value_ != nullptr) {
    if (sameValue(this, value_, value)) return;
    evaluator_->abortEvaluation();
  }
  // Stored before the dependents are told, so that a node computed during that walk sees the new
  // value.
  value_ = value;
  invalidateDependents();
  setValueInternal(value);
}

// Takes effect only on a conflict with the present value; an unbound node keeps no note of the
// values it was denied.
void KivEvalAnyExprI::removeValue(void* value) {
  refresh();
  if (value_ != nullptr && sameValue(this, value_, value)) evaluator_->abortEvaluation();
}

namespace {

// The value of a symbol or tuple node as a map key.
KivQelObject anyKey(KivEvalAnyExprI* node) {
  // Throws for an unbound node, so no key is made from null.
  void* value = node->getValue();
  // From kind 2 up the value is a symbol. Below that the bits of the pointer are the integer key
  // itself, so it is converted and not followed.
  if (node->getValueKind() >= 2) return KivQelObject(static_cast<KivSymbolI*>(value));
  return KivQelObject(KivTagTuple, static_cast<KivInt>(reinterpret_cast<std::intptr_t>(value)));
}

}  // namespace

KivInt KivEvalAnyExprI::getMapIndex(KivMapI* map) { return map->getPositionForEvaluator(anyKey(this)); }

KivInt KivEvalAnyExprI::getTupleMapIndex(KivAbstractMapI* map) {
  checkedTupleMap(map, "ASSERT FAILED: Using KivTupleMap/KivTupleMap without indexer");
  return map->getIndexPosition(anyKey(this), 0);
}

// Goes through setValue(), so a node that already holds a different value aborts the evaluation.
void KivEvalAnyExprI::substituteTo(KivTupleI* holder, KivInt position) { setValue(holder->getAnyValue(position)); }

// The copy is made in the environment the value belongs to. Null stands for a node without a
// value.
KivRtti* KivEvalAnyExprI::getFreeCopyOfValue() {
  refresh();
  if (value_ == nullptr) return nullptr;
  auto* object = static_cast<KivRttiEnvObjectI*>(static_cast<KivRtti*>(value_));
  return object->makeQelClone(object->getEnv());
}

void KivEvalAnyExprI::exportSubstitutionAsTupleCellArray(KivInt& position, KivTupleCellArrayI* cells) {
  if (!isBound()) throw KivModelEvaluator::Unbound(source_);
  cellAt(cells, position) = KivTupleCell::makeAny(value_);
  ++position;
}

// ---- constraints --------------------------------------------------------------------------------

KivEvalConstraintI::KivEvalConstraintI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source)
    : KivEvalIntExprI(evaluator, source, 0, 1) {
  // Makes touch() and invalidateList() call push() on this node, which is how a posted constraint
  // reacts when something it depends on changes.
  pushable_ = 1;
}

KivEvalConstraintI::~KivEvalConstraintI() = default;

bool KivEvalConstraintI::isConstraint() const { return true; }

// attach() follows the registration, and it also runs when the dependent was on the list already.
void KivEvalConstraintI::addDependent(KivEvalExprI* dependent) {
  KivEvalIntExprI::addDependent(dependent);
  attach();
}

// Queues the constraint only if it is posted and not attached. The cell is made at the first push
// in the evaluator's node memory and then kept, so the constraint has a single queue state.
void KivEvalConstraintI::push() {
  if (posted_ == 0 || attached_ != 0) return;
  if (pushCell_ == nullptr)
    pushCell_ = new (evaluator_->allocateNodeMemory(sizeof(KivEvalConstraintPushable))) KivEvalConstraintPushable(this);
  pushCell_->push();
}

// Turns a range into a truth value. A lower bound of 1 stores [1, 1] and posts the constraint; an
// upper bound of 0 stores [0, 0] and posts the opposite, if there is one; anything else stores the
// undecided [0, 1]. The bounds are written before post(), which may lead back to this node.
void KivEvalConstraintI::setRangeInternal(KivInt lo, KivInt hi) {
  min_ = 0;
  max_ = 1;
  if (lo > 0) {
    min_ = 1;
    post();
  } else if (hi <= 0) {
    max_ = 0;
    if (KivEvalConstraintI* opposite = getOpposite()) opposite->post();
  }
}

// A plain integer expression ignores this request; a constraint passes it on to the evaluator.
void KivEvalConstraintI::reportIfViolated(KivExtractableI* label) { evaluator_->reportViolation(this, label); }
void KivEvalConstraintI::reportViolatedParts() {}

KivEvalConstraintI* KivEvalConstraintI::makeOpposite() { return nullptr; }
void KivEvalConstraintI::attach() {}
void KivEvalConstraintI::attachFor(KivEvalExprI*) {}

// Made on first use and kept. A null from makeOpposite() is not remembered, so a constraint
// without an opposite asks again at the next call.
KivEvalConstraintI* KivEvalConstraintI::getOpposite() {
  if (opposite_ == nullptr) opposite_ = makeOpposite();
  return opposite_;
}

KivEvalPushable::~KivEvalPushable() = default;
KivEvalConstraintPushable::~KivEvalConstraintPushable() = default;

// From Idle the cell becomes Queued and enters the evaluator's queue. A push while Queued is
// absorbed, as the run still to come covers it. A push while Running is noted as RunningAgain,
// which run() picks up at its end.
void KivEvalConstraintPushable::push() {
  if (state_ == Idle) {
    state_ = Queued;
    constraint_->getEvaluator()->pushConstraint(this);
  } else if (state_ == Running) {
    state_ = RunningAgain;
  }
}

// Posts the constraint once and, if it was pushed meanwhile, queues it again instead of looping
// here. An overflow is noted on the evaluator when allowOverflow is set and passed on otherwise.
void KivEvalConstraintPushable::run(bool allowOverflow) {
  state_ = Running;
  try {
    constraint_->post();
  } catch (const KivAdvModelEvaluator::Overflow&) {
    if (!allowOverflow) {
      // Back to Idle before the exception leaves; if it stayed Running, later pushes would not
      // queue the constraint any more.
      state_ = Idle;
      throw;
    }
    constraint_->getEvaluator()->setOverflow(true);
  }
  if (state_ == RunningAgain) {
    // push() queues only from Idle, so the state is reset first; left at RunningAgain, the second
    // run would be lost.
    state_ = Idle;
    push();
  } else {
    state_ = Idle;
  }
}

// ---- comprehensions -----------------------------------------------------------------------------

KivEvalComprehensionI::~KivEvalComprehensionI() = default;

// A dependent of a comprehension is registered with its generators, since it is their changes it
// has to hear of. The comprehension's own list is not used for it.
void KivEvalComprehensionI::addDependent(KivEvalExprI* dependent) {
  for (KivInt i = 0; i < count_; ++i) generators_[i]->addDependent(dependent);
}

// Reports the comprehension first and then lets the generators report themselves in order.
void KivEvalComprehensionI::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  for (KivInt i = 0; i < count_; ++i) generators_[i]->accept(visitor);
}

KivEvalExprVisitor::~KivEvalExprVisitor() = default;
void KivEvalExprVisitor::begin(KivEvalExprI*) {}
void KivEvalExprVisitor::visit(KivEvalExprI*) {}
void KivEvalExprVisitor::end(KivEvalExprI*) {}
// An index node is handled like any other node unless the visitor overrides this.
void KivEvalExprVisitor::visitIndex(KivEvalExprI* node) { visit(node); }
// Descends by default, so a plain visitor follows the operands that nodes report on their way;
// KivEvalOperandLister overrides this to stay on one level. The child must not be null here.
void KivEvalExprVisitor::visitChild(KivEvalExprI*, KivEvalExprI* child) { child->accept(this); }
