/*
 * Walks the values of a collection, binds each to an index node and stops at those that pass the
 * generator's filters. start() clears old values, posts the filters once with the index unbound,
 * then calls restartWalk; from there seekAccepted alternates bindValue, filter propagation and
 * stepWalk until a value is accepted or the walk ends. The concrete generators supply these steps
 * for integers, floats, symbols and tuples, the last with slicers that restrict the rows visited.
 * The evaluator's stamp is renewed around each binding, so nodes computed for an earlier value are
 * not reused. A dummy generator and two integer iterators serve where no collection is walked
 * directly.
 */
#include "generator_nodes.h"

#include "tuple_pattern_nodes.h"

#include <cmath>
#include <ostream>

#include "kiv/collection_exceptions.h"
#include "kiv/data_collection.h"
#include "kiv/exception.h"
#include "kiv/generator.h"
#include "kiv/logical_constraints.h"
#include "kiv/map_exceptions.h"
#include "kiv/ranges.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_iterator.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_request.h"
#include "kiv/tuple_schema.h"
#include "kiv/tuple_set_expr.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/eval/slicers.h"

KIV_RTTI_DEFINE(KivEvalIntGeneratorI, KivEvalGeneratorI)
KIV_RTTI_DEFINE(KivEvalNumGeneratorI, KivEvalGeneratorI)
KIV_RTTI_DEFINE(KivEvalSymbolGeneratorI, KivEvalGeneratorI)
KIV_RTTI_DEFINE(KivEvalTupleGeneratorI, KivEvalGeneratorI)
KIV_RTTI_DEFINE(KivEvalDummyGeneratorI, KivEvalGeneratorI)

namespace {

// Appends the filter nodes of a filter expression: a conjunction gives its members, in order.
void collectFilters(KivQelModelEvaluatorI* evaluator, KivExtractableI* filter, KivEvalNodeCell**& tail) {
  // Nested conjunctions are flattened by recursion. Because tail is a reference, each level
  // continues where the previous one stopped and the list keeps the order of the source.
  if (filter->isType(KivAndI::GetTypeInfo())) {
    for (auto* m = static_cast<KivAndI*>(filter)->getMembers().getFirst(); m != nullptr; m = m->next)
      collectFilters(evaluator, m->member, tail);
    return;
  }
  // An expression that already has a node is reused; extraction happens only when the lookup finds
  // none.
  KivEvalExprI* node = evaluator->getEvalExpr(filter);
  if (node == nullptr) {
    evaluator->extractOne(filter);
    node = evaluator->getEvalExpr(filter);
  }
  // This check is what permits the cast in filterOf, which does not test the type again.
  if (node == nullptr || !node->isConstraint()) throw KivGenerator::InvalidFilter(filter);
  *tail = evaluator->makeCell(node, nullptr);
  tail = &(*tail)->next;
}

KivEvalConstraintI* filterOf(const KivEvalNodeCell* cell) { return static_cast<KivEvalConstraintI*>(cell->item); }

// Posts the filters: false when one cannot hold (the propagation queue is emptied).
bool postFilters(KivQelModelEvaluatorI* evaluator, KivEvalNodeCell* filters) {
  // A KivWongJump means that propagation found a contradiction. The rest of the queue belongs to
  // the rejected value and must not run for the next one. Other exceptions, such as an overflow or
  // an unbound value, pass through to the caller.
  try {
    for (KivEvalNodeCell* c = filters; c != nullptr; c = c->next) filterOf(c)->post();
  } catch (const KivWongJump&) {
    evaluator->resetQueue();
    return false;
  }
  return true;
}

}  // namespace

// ---- the common part ----------------------------------------------------------------------------

KivEvalWalkingGenerator::KivEvalWalkingGenerator(KivQelModelEvaluatorI* evaluator, KivGeneratorI* source,
                                                 KivEvalExprI* index)
    : KivEvalGeneratorI(evaluator, source), qel_(evaluator), index_(index) {
  if (source == nullptr || index == nullptr) throw KivWrongUsage("KivEvalGeneratorI::KivEvalGeneratorI");
  initIndexLink();
  pushable_ = 1;
  KivEvalNodeCell** tail = &filters_;
  for (auto* f = source->getFilters().getFirst(); f != nullptr; f = f->next) collectFilters(evaluator, f->member, tail);
}

void KivEvalWalkingGenerator::setCollectionNode(KivEvalExprI* node) {
  collectionNode_ = node;
  if (node != nullptr) node->addDependent(this);
}

// Nodes are remembered as well as attached, so that a filter added later by appendFilter can be
// attached to them too. A node already in the list is skipped and so is never attached twice.
void KivEvalWalkingGenerator::addDependentToFilters(KivEvalExprI* node) {
  for (KivEvalNodeCell* c = filterDependents_; c != nullptr; c = c->next)
    if (c->item == node) return;
  filterDependents_ = evaluator_->makeCell(node, filterDependents_);
  for (KivEvalNodeCell* c = filters_; c != nullptr; c = c->next) filterOf(c)->attachFor(node);
}

KivInt KivEvalWalkingGenerator::getFilterCount() const {
  KivInt n = 0;
  for (KivEvalNodeCell* c = filters_; c != nullptr; c = c->next) ++n;
  return n;
}

// Gives null for a position past the end of the list.
KivEvalConstraintI* KivEvalWalkingGenerator::getFilter(KivInt i) const {
  KivEvalNodeCell* c = filters_;
  for (; c != nullptr && i > 0; c = c->next) --i;
  return c == nullptr ? nullptr : filterOf(c);
}

void KivEvalWalkingGenerator::push() {
  // The walk is not restarted at once; the next advance() sees the flag and goes through start().
  restart_ = true;
  index_->clearStampDeep();
}

void KivEvalWalkingGenerator::normalize(KivEvalNormalizer* normalizer) {
  if (collectionNode_ != nullptr) collectionNode_->normalize(normalizer);
}

KivEvalNodeCell* KivEvalWalkingGenerator::detachFilters() {
  // The caller receives the cells, and the generator has no filters until appendFilter adds some.
  // The attachments made through attachFor are not undone here.
  KivEvalNodeCell* detached = filters_;
  filters_ = nullptr;
  return detached;
}

void KivEvalWalkingGenerator::appendFilter(KivEvalConstraintI* filter) {
  // The filter goes to the end because the filters are posted in list order.
  KivEvalNodeCell** last = &filters_;
  while (*last != nullptr) last = &(*last)->next;
  *last = evaluator_->makeCell(filter, nullptr);
  for (KivEvalNodeCell* c = filterDependents_; c != nullptr; c = c->next)
    filter->attachFor(static_cast<KivEvalExprI*>(c->item));
}

void KivEvalWalkingGenerator::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  visitor->visitChild(this, index_);
  for (KivEvalNodeCell* c = filters_; c != nullptr; c = c->next) visitor->visitChild(this, filterOf(c));
}

// Only the tuple generator overrides this, as slicing selects rows by column.
void KivEvalWalkingGenerator::addSlicer(KivEvalSlicerI*) {
  throw KivNotImplemented("Slicer for non-tuple generators.");
}

void KivEvalWalkingGenerator::printCurrent(std::ostream& os) {
  KivExtractableI* index = getIndexLink();
  const char* name = index != nullptr ? index->getName() : nullptr;
  os << (name != nullptr ? name : "?") << " = ";
  auto* node = KivEvalAsIndex(index_);
  if (node != nullptr && node->isBound())
    printValue(os);
  else
    os << "???";
}

KivDiscreteDataCollectionI* KivEvalWalkingGenerator::currentCollection() { return constant_; }

void KivEvalWalkingGenerator::clearStamps() {
  clearStampDeep();
  index_->clearStampDeep();
}

// Posts the filters while the index has no value. False means that no value can pass, so the walk
// can be skipped. As a side effect the filters may narrow the index, which restartWalk uses to
// shorten the walk.
bool KivEvalWalkingGenerator::staticFiltersHold() {
  for (KivEvalNodeCell* c = filters_; c != nullptr; c = c->next) {
    try {
      filterOf(c)->post();
    } catch (const KivWongJump&) {
      qel_->resetQueue();
      return false;
    } catch (const KivAdvModelEvaluator::Overflow&) {
      // The filter is left to the values one by one.
      qel_->resetQueue();
    } catch (const KivMapException&) {
      // A key outside the map, or a key without a value.
      qel_->resetQueue();
      return true;
    } catch (const KivInvalidExpression&) {
      qel_->resetQueue();
      return true;
    } catch (const KivModelEvaluator::Unbound&) {
      // A filter that reads the index's value cannot be tested before there is one.
      qel_->resetQueue();
      return true;
    }
  }
  return true;
}

bool KivEvalWalkingGenerator::trySubstitute() {
  // The new stamp makes every node computed under the previous value stale (a node is fresh only
  // at the evaluator's current stamp), and the substitution clears the index's own: the index's
  // dependents need no walk. The outer indexes keep their values.
  qel_->restampGenerators(this);
  // The value must be bound before the filters can read it. When bindValue refuses, as a tuple
  // pattern may, no filter is posted.
  return bindValue() && postFilters(qel_, filters_);
}

// On true the index holds the accepted value. On false the walk is exhausted, the index is unbound
// and a new stamp keeps results of the last tried value from being read.
bool KivEvalWalkingGenerator::seekAccepted() {
  while (hasValue()) {
    if (trySubstitute()) return true;
    stepWalk();
  }
  unbindIndex();
  qel_->restampGenerators(this);
  return false;
}

bool KivEvalWalkingGenerator::start() {
  // Cleared first, so that the next advance() steps on instead of starting over.
  restart_ = false;
  // The value left from an earlier walk has to go before the stamp changes and before the filters
  // are posted, otherwise they would test that value and not the open index.
  unbindIndex();
  qel_->restampGenerators(this);
  clearStamps();
  KivDiscreteDataCollectionI* collection = currentCollection();
  // A collection over indexes that have no value yet (those of a decision expression's template,
  // say) is unknown, not empty.
  if (collection == nullptr && collectionNode_ != nullptr)
    throw KivModelEvaluator::Unbound(collectionNode_->getSource());
  // The order matters: the static test narrows the index, and only then does restartWalk read the
  // narrowed range or the fixed symbol.
  if (filters_ != nullptr && !staticFiltersHold()) {
    // A walk over no collection has no values, so a later advance() ends at once as well.
    restartWalk(nullptr);
    unbindIndex();
    qel_->restampGenerators(this);
    return false;
  }
  restartWalk(collection);
  return seekAccepted();
}

bool KivEvalWalkingGenerator::advance() {
  if (restart_) return start();
  stepWalk();
  return seekAccepted();
}

// A shortcut for walks without filters. Walk is the concrete class, and the qualified calls go
// straight to its methods without virtual dispatch, so each class that uses this passes its own
// this pointer.
template <class Walk>
bool KivEvalWalkingGenerator::advanceWalk(Walk* walk) {
  // The call is qualified because Walk::advance itself leads here; an unqualified virtual call
  // would recurse without end.
  if (walk->restart_ || walk->filters_ != nullptr) return walk->KivEvalWalkingGenerator::advance();
  // seekAccepted with nothing to propagate: the same stamp moves around each binding.
  for (walk->Walk::stepWalk(); walk->Walk::hasValue(); walk->Walk::stepWalk()) {
    // The stamp is renewed before each binding, as trySubstitute does, because a refused value may
    // still have touched the index.
    walk->qel_->restampGenerators(walk);
    if (walk->Walk::bindValue()) return true;
  }
  walk->Walk::unbindIndex();
  walk->qel_->restampGenerators(walk);
  return false;
}

// Forgets the current value and the results that depend on it, but does not move the walk; start()
// positions it anew.
void KivEvalWalkingGenerator::reset() {
  unbindIndex();
  clearStamps();
  qel_->restampGenerators(this);
}

// ---- integer, float and symbol generators ------------------------------------------------------

template <class Value>
KivEvalDataGenerator<Value>::KivEvalDataGenerator(KivQelModelEvaluatorI* evaluator, KivGeneratorI* source,
                                                  KivEvalExprI* index)
    : KivEvalWalkingGenerator(evaluator, source, index) {
  // Integers get a second iterator for ranges, and restartWalk chooses between the two. The other
  // types have only the default one, so range_ is tested for null there.
  if constexpr (IsInt) {
    default_ = evaluator->makeNode<KivIntDefaultDataIterator>(nullptr, nullptr, -KivEvalIntMax, KivEvalIntMax);
    range_ = evaluator->makeNode<KivIntRange::Iterator>(nullptr, nullptr);
  } else if constexpr (IsSymbol) {
    default_ = evaluator->makeNode<KivAnyDefaultDataIterator>(nullptr, nullptr);
  } else {
    default_ = evaluator->makeNode<KivNumDefaultDataIterator>(nullptr, nullptr);
  }
  iterator_ = default_;
}

template <class Value>
KivDiscreteDataCollectionI* KivEvalDataGenerator<Value>::currentCollection() {
  // The result may be null when the collection depends on an index without a value; start() turns
  // that into Unbound.
  if (collectionNode_ == nullptr) return constant_;
  if constexpr (IsInt)
    return collectionNode_->getSubstitutionAsIntCollection();
  else if constexpr (IsSymbol)
    return collectionNode_->getSubstitutionAsAnyCollection();
  else
    return collectionNode_->getSubstitutionAsNumCollection();
}

template <class Value>
void KivEvalDataGenerator<Value>::restartWalk(KivDiscreteDataCollectionI* collection) {
  if constexpr (IsSymbol) {
    iterator_->setCollection(collection);
    iterator_->reset();
    // A symbol the filters fixed puts the walk on it.
    auto* index = static_cast<KivEvalAnyExprI*>(index_);
    // Only filters can have fixed the symbol before the walk, since start() unbinds the index.
    // With a filter that equates the index to one symbol, the walk visits that symbol alone and
    // does not scan the collection.
    fixed_ = filters_ != nullptr && collection != nullptr && index->isBound() ? index->getValueOrNull() : nullptr;
    if (fixed_ != nullptr) iterator_->positionAt(fixed_);
  } else {
    iterator_ = range_ != nullptr && collection != nullptr && collection->isIntRange() ? range_ : default_;
    iterator_->setCollection(collection);
    // The filters may have narrowed the index before any value was chosen.
    KivNum lb = -INFINITY;
    KivNum ub = INFINITY;
    // Without filters nothing has narrowed the index, so the open bounds stay and the range is not
    // computed.
    if (filters_ != nullptr && collection != nullptr) static_cast<KivEvalNumExprI*>(index_)->getRange(lb, ub);
    if constexpr (IsInt) {
      // Rounding inward keeps only integers inside the range: 2.3..7.8 becomes 3..7. Infinite ends
      // are replaced first, because converting an infinity to an integer is undefined.
      KivInt lo = std::isinf(lb) ? -KivEvalIntMax : static_cast<KivInt>(std::ceil(lb));
      KivInt hi = std::isinf(ub) ? KivEvalIntMax : static_cast<KivInt>(std::floor(ub));
      iterator_->setBounds(lo, hi);
      // The range's iterator steps by one up to its window's upper bound, and stops after the
      // first value when the window is open on either side.
      counted_ = iterator_ == range_;
      if (counted_) {
        const bool open = iterator_->getLowerBound() == -KivIntMax || iterator_->getUpperBound() == KivIntMax;
        // A window 3..7 gives next_ = 3 and last_ = 7. An iterator without a value gives 0 and -1,
        // so hasValue is false from the start. From here on the two counters stand in for the
        // iterator.
        next_ = iterator_->ok() ? iterator_->getCurrent() : 0;
        last_ = !iterator_->ok() ? -1 : open ? next_ : iterator_->getUpperBound();
      }
    } else {
      iterator_->setBounds(lb, ub);
    }
  }
}

template <class Value>
bool KivEvalDataGenerator<Value>::advance() {
  // Passing this with its concrete type selects the instance of advanceWalk that calls this
  // class's steps directly.
  return advanceWalk(this);
}

template <class Value>
bool KivEvalDataGenerator<Value>::hasValue() const {
  // While counting, the iterator still stands at the first value, so its ok() must not be asked.
  if constexpr (IsInt)
    if (counted_) return next_ <= last_;
  return iterator_->ok();
}

template <class Value>
void KivEvalDataGenerator<Value>::stepWalk() {
  if constexpr (IsInt) {
    if (counted_) {
      // Past the last value the count stays there: the walk has ended.
      if (next_ <= last_) ++next_;
      return;
    }
  }
  if (fixed_ != nullptr) {
    // The fixed symbol was the only candidate.
    iterator_->setCollection(nullptr);
    iterator_->reset();
    return;
  }
  iterator_->next();
}

template <class Value>
void KivEvalDataGenerator<Value>::unbindIndex() {
  static_cast<Index*>(index_)->unsubstitute();
}

template <class Value>
void KivEvalDataGenerator<Value>::printValue(std::ostream& os) {
  if constexpr (IsSymbol) {
    auto* symbol = static_cast<KivSymbolI*>(static_cast<KivEvalAnyExprI*>(index_)->getValueOrNull());
    os << (symbol != nullptr ? symbol->getText() : "???");
  } else {
    os << static_cast<KivEvalNumExprI*>(index_)->getMin();
  }
}

// The three element types of the generators: integer, float and, for symbols, void*.
template class KivEvalDataGenerator<KivInt>;
template class KivEvalDataGenerator<KivNum>;
template class KivEvalDataGenerator<void*>;

// ---- tuple generators ---------------------------------------------------------------------------

namespace {

KivEvalSlicerI* slicerOf(const KivEvalNodeCell* cell) { return static_cast<KivEvalSlicerI*>(cell->item); }

// Any comparison other than the two bounds is treated as equality.
bool holds(std::int32_t comparison, KivNum cell, KivNum key) {
  if (comparison == KivRequestAtLeast) return cell >= key;
  if (comparison == KivRequestAtMost) return cell <= key;
  return cell == key;
}

// Whether the tuple's value at the condition's column path satisfies the condition.
bool conditionHolds(KivTupleI* tuple, const KivTuplePath* condition) {
  const KivIntArray& path = condition->getPositions();
  const KivTupleCell& key = condition->getCell();
  // Integer keys are compared as floats so that one helper serves both numeric kinds. Keys that
  // are not numeric are tested only for equality; their comparison field is not consulted.
  if (key.isInt())
    return holds(condition->getComparison(), static_cast<KivNum>(tuple->getIntValue(path)),
                 static_cast<KivNum>(key.getWord()));
  if (key.isNum()) return holds(condition->getComparison(), tuple->getNumValue(path), key.getNum());
  return tuple->getAnyValue(path) == key.getObject();
}

}  // namespace

KivEvalTupleGeneratorI::KivEvalTupleGeneratorI(KivQelModelEvaluatorI* evaluator, KivGeneratorI* source,
                                               KivEvalExprI* index)
    : KivEvalWalkingGenerator(evaluator, source, index) {}

KivEvalTupleGeneratorI::~KivEvalTupleGeneratorI() { delete request_; }

bool KivEvalTupleGeneratorI::hasPattern() const {
  KivExtractableI* index = getIndexLink();
  return index != nullptr && index->isType(KivTuplePatternI::GetTypeInfo());
}

void KivEvalTupleGeneratorI::addSlicer(KivEvalSlicerI* slicer) {
  // Slicers are put at the front, so getSlicer(0) returns the one added last. Nodes already
  // registered for the filters become dependents of the new slicer too, whichever came first.
  slicers_ = evaluator_->makeCell(slicer, slicers_);
  for (KivEvalNodeCell* c = filterDependents_; c != nullptr; c = c->next)
    slicer->addDependent(static_cast<KivEvalExprI*>(c->item));
}

KivInt KivEvalTupleGeneratorI::getSlicerCount() const {
  KivInt n = 0;
  for (KivEvalNodeCell* c = slicers_; c != nullptr; c = c->next) ++n;
  return n;
}

KivEvalSlicerI* KivEvalTupleGeneratorI::getSlicer(KivInt i) const {
  KivEvalNodeCell* c = slicers_;
  for (; c != nullptr && i > 0; c = c->next) --i;
  return c == nullptr ? nullptr : slicerOf(c);
}

bool KivEvalTupleGeneratorI::hasSlicerFor(const KivEvalExprI* node, KivInt count, const KivInt* path) const {
  KivIntArray positions(KivEnv(evaluator_->getEnv()), count);
  for (KivInt i = 0; i < count; ++i) positions[i] = path[i];
  // The loop stops through the flag and not by returning, so that positions.end() is still reached
  // and the temporary array released.
  bool found = false;
  for (KivEvalNodeCell* c = slicers_; c != nullptr && !found; c = c->next)
    found = slicerOf(c)->matches(node, positions);
  positions.end();
  return found;
}

void KivEvalTupleGeneratorI::addDependentToFilters(KivEvalExprI* node) {
  KivEvalWalkingGenerator::addDependentToFilters(node);
  for (KivEvalNodeCell* c = slicers_; c != nullptr; c = c->next) slicerOf(c)->addDependent(node);
}

void KivEvalTupleGeneratorI::accept(KivEvalExprVisitor* visitor) {
  KivEvalWalkingGenerator::accept(visitor);
  for (KivEvalNodeCell* c = slicers_; c != nullptr; c = c->next) slicerOf(c)->accept(visitor);
}

// Tries the sources from cheapest to dearest: the constant collection, the schema of the source
// expression, that of the index, and last the value of a constant collection node, which may have
// to be computed. Null means that none of them knows it.
KivTupleSchemaI* KivEvalTupleGeneratorI::getTupleSchema() {
  auto asTupleCollection = [](KivDiscreteDataCollectionI* collection) -> KivTupleCollectionI* {
    return collection != nullptr && collection->isType(KivTupleCollectionI::GetTypeInfo())
               ? static_cast<KivTupleCollectionI*>(collection)
               : nullptr;
  };
  if (KivTupleCollectionI* set = asTupleCollection(constant_)) return set->getSchema();
  if (source_->isType(KivTupleSetExprGeneratorI::GetTypeInfo())) {
    KivTupleSetExprI* expression = static_cast<KivTupleSetExprGeneratorI*>(source_)->getCollection();
    if (expression != nullptr && expression->getSchema() != nullptr) return expression->getSchema();
  }
  KivExtractableI* index = getIndexLink();
  if (index != nullptr && index->isType(KivSchemaExprI::GetTypeInfo()) &&
      static_cast<KivSchemaExprI*>(index)->getSchema() != nullptr)
    return static_cast<KivSchemaExprI*>(index)->getSchema();
  if (collectionNode_ != nullptr && collectionNode_->isConstant()) {
    try {
      if (KivTupleSetI* set = collectionNode_->getSubstitutionAsTupleSet()) return set->getSchema();
    } catch (const KivException&) {
      // Not known before the walk.
    }
  }
  return nullptr;
}

// Compares identity, not content: an equal copy of the set does not count. A collection that is
// not constant, or fails to evaluate, gives false.
bool KivEvalTupleGeneratorI::walks(const KivTupleSetI* set) {
  if (set == nullptr) return false;
  if (constant_ != nullptr) return constant_ == set;
  if (collectionNode_ == nullptr || !collectionNode_->isConstant()) return false;
  try {
    return collectionNode_->getSubstitutionAsTupleSet() == set;
  } catch (const KivException&) {
    return false;
  }
}

KivTupleRequestI* KivEvalTupleGeneratorI::getTupleRequest() {
  // The request is built once and kept. While no schema can be found nothing is stored, so a later
  // call tries again.
  if (request_ != nullptr) return request_;
  KivEnvI* env = evaluator_->getEnv();
  if (constant_ != nullptr && constant_->isTupleSet()) {
    auto* set = static_cast<KivTupleSetI*>(constant_);
    // Select indexes are switched on before the request is built on the set.
    if (!set->isSelectIndexEnabled()) set->enableSelectIndexesOnColumn();
    request_ = new (env) KivTupleRequestI(env, set);
    return request_;
  }
  KivTupleSchemaI* schema = getTupleSchema();
  if (schema != nullptr) request_ = new (env) KivTupleRequestI(env, schema);
  return request_;
}

void KivEvalTupleGeneratorI::refreshRequest() {
  // Nothing to refresh for a request that is not tied to a set. Otherwise its caches are dropped,
  // and it is pointed again at the set the iterator is walking.
  if (request_ == nullptr || request_->getTupleSet() == nullptr) return;
  request_->dropCaches();
  if (iterator_ != nullptr && iterator_->getCollection() != nullptr)
    request_->setTupleSet(static_cast<KivTupleSetI*>(iterator_->getCollection()));
}

void KivEvalTupleGeneratorI::reset() {
  KivEvalWalkingGenerator::reset();
  // Unties the request from its set, after which refreshRequest does nothing until a set is given
  // again.
  if (request_ != nullptr && request_->getTupleSet() != nullptr) request_->setTupleSet(nullptr);
}

// Also guards satisfiesRequest, which reads request_ without a null test.
bool KivEvalTupleGeneratorI::isSliced() const { return request_ != nullptr && request_->getSize() > 0; }

KivDiscreteDataCollectionI* KivEvalTupleGeneratorI::currentCollection() {
  if (collectionNode_ == nullptr) return constant_;
  return collectionNode_->getSubstitutionAsTupleSet();
}

bool KivEvalTupleGeneratorI::satisfiesRequest(KivInt position) const {
  auto* tuple = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(set_->getValueAt(position).getPointer()));
  // All conditions must hold, so the first that fails rejects the row.
  for (KivInt i = 0; i < request_->getSize(); ++i)
    if (!conditionHolds(tuple, request_->getCondition(i))) return false;
  return true;
}

void KivEvalTupleGeneratorI::skipUnselected() {
  // Leaves position_ on the next matching row, or at size_ when there is none, which hasValue
  // reads as the end.
  if (!isSliced()) return;
  while (position_ < size_ && !satisfiesRequest(position_)) ++position_;
}

void KivEvalTupleGeneratorI::restartWalk(KivDiscreteDataCollectionI* collection) {
  set_ = collection;
  position_ = 0;
  size_ = collection != nullptr ? collection->getSize() : 0;
  selected_ = false;
  // Rows can be bound by number only for a plain tuple index, so the type is compared exactly,
  // without derived types, and the collection must be a tuple set. Otherwise rows_ stays null and
  // bindValue binds the tuple itself.
  const bool rowBinding =
      collection != nullptr && index_->getTypeInfo() == KivEvalTupleIndexI::GetTypeInfo() && collection->isTupleSet();
  rows_ = rowBinding ? static_cast<KivTupleSetI*>(collection) : nullptr;
  counted_ = rowBinding && !isSliced();
  if (collection == nullptr || !isSliced()) return;
  // The keys of this walk: the current values of the sliced nodes.
  for (KivEvalNodeCell* c = slicers_; c != nullptr; c = c->next) slicerOf(c)->setSliceKey();
  KivTupleSchemaI* schema = request_->getSchema();
  if (collection->isTupleSet()) {
    auto* set = static_cast<KivTupleSetI*>(collection);
    // The request's own selection is used only if the set has no reference columns and its schema
    // equals the request's. Pointer equality is tried first to spare the full comparison. In other
    // cases the walk falls back to testing each row by position.
    if (!set->hasReferenceColumns() && schema != nullptr &&
        (set->getSchema() == schema || *set->getSchema() == *schema)) {
      // The iterator is made at the first selected walk and reused by later ones.
      if (iterator_ == nullptr) iterator_ = evaluator_->makeNode<KivTupleIterator>(static_cast<KivGenAlloc*>(nullptr));
      iterator_->setRequest(request_, false);
      iterator_->setCollection(set);
      iterator_->reset();
      selected_ = true;
      return;
    }
  }
  skipUnselected();
}

bool KivEvalTupleGeneratorI::advance() { return advanceWalk(this); }

// The two ways of walking keep separate positions; selected_ says which one counts until the next
// restartWalk.
bool KivEvalTupleGeneratorI::hasValue() const { return selected_ ? iterator_->ok() : position_ < size_; }

void KivEvalTupleGeneratorI::stepWalk() {
  if (selected_) {
    iterator_->next();
    return;
  }
  // The step moves off the current row before the search, or skipUnselected would stop on the same
  // match again.
  if (position_ < size_) ++position_;
  skipUnselected();
}

bool KivEvalTupleGeneratorI::bindValue() {
  KivInt position = selected_ ? iterator_->getPosition() : position_;
  // A plain index over a tuple set is bound to the row: its tuple object is made only when asked for.
  if (rows_ != nullptr) {
    if (position < 0 || position >= set_->getSize()) throw KivIndexOutOfBoundsException(set_, position);
    static_cast<KivEvalTupleIndexI*>(index_)->substituteRow(rows_, position);
    // Marks that current_ is out of date, so getCurrent must build it from this row when asked.
    currentRow_ = position;
    return true;
  }
  // Here current_ is filled at once, and -1 tells getCurrent to return it as it is.
  currentRow_ = -1;
  KivObjectBase value = set_->getValueAt(position);
  current_ = KivQelObject(value);
  // A pattern can refuse a tuple, for example when a fixed part differs; the false result makes
  // the walk go on to the next one.
  if (index_->isType(KivEvalTuplePatternI::GetTypeInfo()))
    return static_cast<KivEvalTuplePatternI*>(index_)->bindTo(value.getPointer());
  static_cast<KivEvalTupleIndexI*>(index_)->substituteTo(value.getPointer());
  return true;
}

const KivQelObject& KivEvalTupleGeneratorI::getCurrent() {
  if (currentRow_ >= 0) {
    // The index's object while the index still holds this row, else the row's own.
    auto* index = static_cast<KivEvalTupleIndexI*>(index_);
    // While the index still holds the same row of the same set, its object is taken, so that both
    // give the same tuple. If the index has moved on, the set is asked for the row.
    void* tuple = index->getRowSet() == set_ && index->getRowPosition() == currentRow_
                      ? index->getSubstitution()
                      : set_->getValueAt(currentRow_).getPointer();
    current_ = KivQelObject(KivObjectBase(KivTagTuple, reinterpret_cast<KivInt>(tuple)));
    // The object is now in current_, so later calls return it without building it again.
    currentRow_ = -1;
  }
  return current_;
}

void KivEvalTupleGeneratorI::unbindIndex() {
  if (index_->isType(KivEvalTuplePatternI::GetTypeInfo()))
    static_cast<KivEvalTuplePatternI*>(index_)->unbind();
  else
    static_cast<KivEvalTupleIndexI*>(index_)->unsubstitute();
}

void KivEvalTupleGeneratorI::printValue(std::ostream& os) {
  void* value = static_cast<KivEvalAnyExprI*>(index_)->getValueOrNull();
  if (value == nullptr)
    os << "???";
  else
    static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(value))->display(os);
}

// ---- the dummy generator ------------------------------------------------------------------------

KivEvalDummyGeneratorI::KivEvalDummyGeneratorI(KivQelModelEvaluatorI* evaluator, KivEvalExprI* replaced)
    : KivEvalGeneratorI(evaluator, replaced->getSource()), replaced_(replaced) {
  // Stands in a chain of generators for an index whose value comes from elsewhere: replaced_ is
  // never bound here, only its stamps are cleared.
  pushable_ = 1;
  initIndexLink();
}

void KivEvalDummyGeneratorI::initIndexLink() {
  // A replaced node without a link of its own is represented by its source.
  indexLink_ = replaced_->getIndexLink() != nullptr ? replaced_->getIndexLink() : replaced_->getSource();
}

void KivEvalDummyGeneratorI::addFilter(KivEvalConstraintI* filter) {
  KivEvalNodeCell** tail = &filters_;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = evaluator_->makeCell(filter, nullptr);
}

bool KivEvalDummyGeneratorI::start() {
  // Posts the filters against the value that replaced_ has at this moment. The generator then
  // yields exactly one step, as advance() is always false.
  if (filters_ != nullptr) postFilters(static_cast<KivQelModelEvaluatorI*>(evaluator_), filters_);
  done_ = true;
  return true;
}

bool KivEvalDummyGeneratorI::advance() { return false; }

void KivEvalDummyGeneratorI::reset() {
  done_ = false;
  // The replaced node may have another value next time, so what was computed from the old one is
  // made stale.
  replaced_->clearStampDeep();
}

void KivEvalDummyGeneratorI::push() { replaced_->clearStampDeep(); }

void KivEvalDummyGeneratorI::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  visitor->visitChild(this, replaced_);
}

// ---- the expander's integer iterators -----------------------------------------------------------

KivEvalOpenIntIterator::KivEvalOpenIntIterator(KivGenAlloc* allocator)
    : KivIntDataIterator(allocator, nullptr, -KivEvalIntMax, KivEvalIntMax) {}

KivEvalOpenIntIterator::~KivEvalOpenIntIterator() = default;

// Does not move: it only reports whether there is a value, so repeated calls leave the iterator
// where it is.
bool KivEvalOpenIntIterator::next() { return ok(); }

KivEvalClosedIntIterator::KivEvalClosedIntIterator(KivGenAlloc* allocator, KivIntDataIterator* underlying)
    : KivEvalOpenIntIterator(allocator), underlying_(underlying) {
  // Takes over the underlying position at once, so the iterator is usable without a reset.
  copyState();
}

KivEvalClosedIntIterator::~KivEvalClosedIntIterator() = default;

void KivEvalClosedIntIterator::copyState() {
  // A null underlying iterator counts as exhausted. current_ is copied only when there is a value,
  // so at the end it keeps the last one and must be read only while ok() holds.
  ok_ = underlying_ != nullptr && underlying_->ok() ? 1 : 0;
  if (ok_) current_ = underlying_->getCurrent();
}

bool KivEvalClosedIntIterator::next() {
  // The underlying iterator moves first and its state is copied after; in the other order this
  // iterator would lag one value behind.
  if (underlying_ != nullptr) underlying_->next();
  copyState();
  return ok();
}

void KivEvalClosedIntIterator::reset() {
  if (underlying_ != nullptr) underlying_->reset();
  copyState();
}
