// Iterators over collected maps and the use-count visitors that keep a comprehension's value
// extracted while it is walked.
#include "kiv/collected_map_iterators.h"

#include <bit>

#include "kiv/algorithm.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/expr.h"
#include "kiv/index_expr.h"
#include "kiv/range_expr.h"
#include "kiv/variables.h"

namespace {

// Being noreturn, it can close a function that returns a value, as getExtractable does, without a
// dummy return after it.
[[noreturn]] void badContext() { throw KivWrongUsage("bad CP context"); }

// The evaluator's recording flag, raised for the life of the guard.
class NestedExtraction {
public:
  // The flag is cleared in the destructor, so it also comes down when extractOne throws. Keep the
  // guard's scope as tight as the extraction itself, because whatever runs on the evaluator in
  // between sees the flag raised.
  explicit NestedExtraction(KivAdvModelEvaluatorI* evaluator) : evaluator_(evaluator) {
    evaluator_->setNestedExtraction();
  }
  ~NestedExtraction() { evaluator_->clearNestedExtraction(); }
  // A copy would clear the flag a second time, possibly in the middle of another extraction.
  NestedExtraction(const NestedExtraction&) = delete;
  NestedExtraction& operator=(const NestedExtraction&) = delete;

private:
  KivAdvModelEvaluatorI* evaluator_;
};

// Keeps the value of a comprehension's map extracted for the iteration: one more use when it is
// already extracted, else a nested extraction (with the uses below it cleared when asked).
void holdValue(KivAdvModelEvaluatorI* evaluator, KivExtractableI* value, bool comprehensionOk, bool clearBelow) {
  // The comprehension has no item, so nothing is extracted. The use counts are still raised on the
  // value and below it, because end() lowers them whether or not an item was ever walked. The
  // tables grow first here, as the value may not have been extracted yet.
  if (!comprehensionOk) {
    evaluator->growExtractedTables();
    evaluator->incrUseCount(value);
    KivFastUseVisitor use(evaluator);
    value->visitSubExtractables(&use);
    return;
  }
  // The value is already extracted by someone else, so it is shared: one more use on it and on
  // what lies below. The value is counted by hand because visitSubExtractables reports only its
  // children to the visitor.
  if (evaluator->isExtracted(value)) {
    evaluator->incrUseCount(value);
    evaluator->growExtractedTables();
    KivFastUseVisitor use(evaluator);
    value->visitSubExtractables(&use);
    return;
  }
  NestedExtraction nested(evaluator);
  try {
    // The first extraction of the value. The algorithm's failure is translated to KivWrongUsage,
    // since to the caller the cause is an expression that cannot stand in such a statement.
    evaluator->extractOne(value);
  } catch (const KivAlgorithm::ExtractFailure&) {
    throw KivWrongUsage("Invalid all statement : impossible to extract sub expression");
  }
  // Only the numeric iterator asks for this. It sets the counts of the sub-expressions to 0 but
  // leaves the count of the value itself alone.
  if (clearBelow) {
    KivFastReleaseVBVisitor release(evaluator);
    value->visitSubExtractables(&release);
  }
}

void extractRange(KivAdvModelEvaluatorI* evaluator, KivIntRangeExprI* range) {
  // An index range is optional. When there is one it is extracted up front, because getKey reads
  // its lower bound through fixedIntValue, which does not extract by itself.
  if (range == nullptr) return;
  NestedExtraction nested(evaluator);
  evaluator->extractOne(range);
}

// Gives back the use the iteration held on the value.
void releaseValue(KivAdvModelEvaluatorI* evaluator, KivExtractableI* value) {
  (void)evaluator->getEvalExpr(value);
  // The counterpart of holdValue: one use less on the value, then one less on each child the
  // visitor reaches.
  evaluator->decrUseCount(value);
  KivFastReleaseVisitor release(evaluator);
  value->visitSubExtractables(&release);
}

// The value of an extracted, fixed integer expression.
KivInt fixedIntValue(KivAdvModelEvaluatorI* evaluator, KivExtractableI* expression) {
  // Throws Unbound both for a node that is not numeric and for one whose bounds still differ, so a
  // returned number is the single possible value and getMin is enough to read it.
  KivEvalNumExprI* node = KivEvalAsNum(evaluator->getEvalExprChecked(expression));
  if (node == nullptr || !node->isBound()) throw KivModelEvaluator::Unbound(expression);
  return static_cast<KivInt>(node->getMin());
}

// Extracts on demand, so the expression need not have a node beforehand. The result is never null,
// which lets callers chain getMin directly.
KivEvalNumExprI* numNodeOf(KivAdvModelEvaluatorI* evaluator, KivExtractableI* expression) {
  KivEvalNumExprI* node = KivEvalAsNum(evaluator->getOrExtractEvalExpr(expression));
  if (node == nullptr) throw KivAlgorithm::NotExtractedException(evaluator, expression);
  return node;
}

KivInt intValueOf(KivAdvModelEvaluatorI* evaluator, KivExtractableI* expression) {
  KivEvalNumExprI* node = numNodeOf(evaluator, expression);
  // Integer nodes are read through getIntMin, which avoids a detour through KivNum; other nodes
  // have their minimum converted. There is no test for a fixed value: for an open node the result
  // is its lower bound.
  if (node->isInt()) return static_cast<KivEvalIntExprI*>(node)->getIntMin();
  return static_cast<KivInt>(node->getMin());
}

// The variable object of the node of a decision expression, refreshed under the open iterations.
KivExtractableI* variableOf(KivAdvModelEvaluatorI* evaluator, KivExtractableI* expression) {
  // The refresh must come first, since the node tested and read below has to match the current
  // items of the open iterations. A node that is present but not of integer kind gives null rather
  // than an exception.
  evaluator->refreshInContext(expression);
  if (!evaluator->hasVariableNode(expression)) badContext();
  KivEvalExprI* node = evaluator->getEvalExpr(expression);
  return node != nullptr && node->isInt() ? static_cast<KivEvalIntExprI*>(node)->makeValue() : nullptr;
}

KivExtractableI* valueObjectOf(KivAdvModelEvaluatorI* evaluator, KivExtractableI* expression) {
  // Same order as in variableOf, refresh, test, read, but the value object is returned for nodes
  // of either kind.
  evaluator->refreshInContext(expression);
  if (!evaluator->hasVariableNode(expression)) badContext();
  return evaluator->getValueObject(expression);
}

KivExtractableI* nodeObjectOf(KivAdvModelEvaluatorI* evaluator, KivExtractableI* expression) {
  // For expressions that stand for an object rather than a number; the test is on the node object
  // instead of the variable node.
  evaluator->refreshInContext(expression);
  if (!evaluator->hasNodeObject(expression)) badContext();
  return evaluator->getNodeObject(expression);
}

bool isIndexVariable(const KivExtractableI* object) {
  // The exact set that KivFastReleaseVBVisitor leaves alone. A new kind of index variable has to
  // be added here, or its use count would be reset to 0 along with the rest.
  return object->isType(KivIntIndexI::GetTypeInfo()) || object->isType(KivNumIndexI::GetTypeInfo()) ||
         object->isType(KivTupleIndexI::GetTypeInfo()) || object->isType(KivSymbolIndexI::GetTypeInfo());
}

KivGenAlloc* allocatorOf(KivExtractableI* map) { return map->getEnv()->getAllocator(); }

}  // namespace

KivNumCollectedMapIteratorI::~KivNumCollectedMapIteratorI() = default;
KivExtractableCollectedMapIteratorI::~KivExtractableCollectedMapIteratorI() = default;

// ==== comprehension iterators ======================================================================

KivRealNumCollectedMapIteratorI::KivRealNumCollectedMapIteratorI(KivAdvModelEvaluatorI* evaluator,
                                                                 KivRealNumCollectedMapI* map)
    : KivNumCollectedMapIteratorI(allocatorOf(map), map),
      evaluator_(evaluator),
      comprehension_(evaluator, map->getComprehension()) {
  // comprehension_ is initialised before this body runs, so ok() already tells whether there is a
  // first item. That answer selects the branch in holdValue and decides whether the index range is
  // extracted at all.
  holdValue(evaluator, map->getValue(), comprehension_.ok(), true);
  if (comprehension_.ok()) extractRange(evaluator, map->getIndexRange());
}

KivRealNumCollectedMapIteratorI::~KivRealNumCollectedMapIteratorI() = default;

namespace {
// The unchecked cast holds because the iterator's constructor accepts only a
// KivRealNumCollectedMapI, although map_ is stored under its base type.
KivNumExprI* valueOf(KivNumCollectedMapI* map) { return static_cast<KivRealNumCollectedMapI*>(map)->getValue(); }
}  // namespace

KivExtractableI* KivRealNumCollectedMapIteratorI::getNumVar() { return valueObjectOf(evaluator_, valueOf(map_)); }
KivExtractableI* KivRealNumCollectedMapIteratorI::getIntVar() { return variableOf(evaluator_, valueOf(map_)); }
KivNum KivRealNumCollectedMapIteratorI::getNumValue() { return numNodeOf(evaluator_, valueOf(map_))->getMin(); }
KivInt KivRealNumCollectedMapIteratorI::getIntValue() { return intValueOf(evaluator_, valueOf(map_)); }

KivInt KivRealNumCollectedMapIteratorI::getKey() {
  KivIntRangeExprI* range = map_->getIndexRange();
  // Keys are positions shifted by the lower bound of the index range. With itemNumber_ at 3 and a
  // lower bound of 10 the key is 13; without a range it is 3. The bound must be fixed, or
  // fixedIntValue throws.
  return itemNumber_ + (range != nullptr ? fixedIntValue(evaluator_, range->getLB()) : 0);
}

void KivRealNumCollectedMapIteratorI::next() {
  // Both must advance together: the comprehension selects the value and itemNumber_ the key, so a
  // step missed on one side pairs values with the wrong keys.
  ++comprehension_;
  ++itemNumber_;
}

void KivRealNumCollectedMapIteratorI::end() {
  // The walk is closed before the use on its value is given back. The destructor is defaulted, so
  // the count taken in the constructor is returned only by calling this, once per iterator.
  comprehension_.end();
  releaseValue(evaluator_, valueOf(map_));
}

// Both tokens start null and are set from outside. Until then getExtractable matches no value type
// and ends in "bad CP context".
KivTypeToken KivRealExtractableCollectedMapIteratorI::IntervalVarType = nullptr;
KivTypeToken KivRealExtractableCollectedMapIteratorI::IntervalVarSubMapExprType = nullptr;

KivRealExtractableCollectedMapIteratorI::KivRealExtractableCollectedMapIteratorI(KivAdvModelEvaluatorI* evaluator,
                                                                                 KivRealExtractableCollectedMapI* map)
    : KivExtractableCollectedMapIteratorI(allocatorOf(map), map),
      evaluator_(evaluator),
      comprehension_(evaluator, map->getComprehension()) {
  // The last argument is false here: after a first extraction the counts below the value stay as
  // the extraction left them.
  holdValue(evaluator, map->getValue(), comprehension_.ok(), false);
  if (comprehension_.ok()) extractRange(evaluator, map->getIndexRange());
}

KivRealExtractableCollectedMapIteratorI::~KivRealExtractableCollectedMapIteratorI() = default;

namespace {
KivExtractableI* valueOf(KivExtractableCollectedMapI* map) {
  return static_cast<KivRealExtractableCollectedMapI*>(map)->getValue();
}
}  // namespace

KivExtractableI* KivRealExtractableCollectedMapIteratorI::getExtractable() {
  KivExtractableI* value = valueOf(map_);
  // An interval variable is its own result and needs no evaluator. A sub-map expression denotes a
  // different object for each item, so it goes through the refresh in nodeObjectOf.
  if (IntervalVarType != nullptr && value->isType(IntervalVarType)) return value;
  if (IntervalVarSubMapExprType != nullptr && value->isType(IntervalVarSubMapExprType))
    return nodeObjectOf(evaluator_, value);
  badContext();
}

KivInt KivRealExtractableCollectedMapIteratorI::getKey() {
  KivIntRangeExprI* range = map_->getIndexRange();
  // Same key rule as for numeric maps: position plus lower bound, or the bare position without a
  // range.
  return itemNumber_ + (range != nullptr ? fixedIntValue(evaluator_, range->getLB()) : 0);
}

void KivRealExtractableCollectedMapIteratorI::next() {
  ++comprehension_;
  ++itemNumber_;
}

void KivRealExtractableCollectedMapIteratorI::end() {
  comprehension_.end();
  KivExtractableI* value = valueOf(map_);
  evaluator_->decrUseCount(value);
  KivFastReleaseVisitor release(evaluator_);
  value->visitSubExtractables(&release);
}

// ==== map-based iterators ==========================================================================

KivMapAsNumCollectedMapIteratorI::KivMapAsNumCollectedMapIteratorI(KivAdvModelEvaluatorI* evaluator,
                                                                   KivMapAsNumCollectedMapI* map)
    : KivNumCollectedMapIteratorI(allocatorOf(map), map), evaluator_(evaluator), items_(map->getMap(), evaluator) {}

KivMapAsNumCollectedMapIteratorI::~KivMapAsNumCollectedMapIteratorI() = default;

KivExtractableI* KivMapAsNumCollectedMapIteratorI::getNumVar() {
  // The map's items come as bare words, and the accessor decides how to read them: as a pointer
  // here, as the bits of a KivNum or as a KivInt below. Nothing checks the choice, so the caller
  // must use the accessor that fits the item type of the map.
  return reinterpret_cast<KivExtractableI*>(currentWord());
}
KivExtractableI* KivMapAsNumCollectedMapIteratorI::getIntVar() {
  return reinterpret_cast<KivExtractableI*>(currentWord());
}
// bit_cast reinterprets the bits instead of converting the number, and it fails to compile if the
// two types ever differ in size.
KivNum KivMapAsNumCollectedMapIteratorI::getNumValue() { return std::bit_cast<KivNum>(currentWord()); }
KivInt KivMapAsNumCollectedMapIteratorI::getIntValue() { return currentWord(); }

void KivMapAsNumCollectedMapIteratorI::next() {
  items_.next();
  ++itemNumber_;
}

KivMapExprAsNumCollectedMapIteratorI::~KivMapExprAsNumCollectedMapIteratorI() = default;

KivExtractableI* KivMapExprAsNumCollectedMapIteratorI::getNumVar() {
  KivExtractableI* e = currentExpr();
  // A numeric variable is handed out as it is. Anything else is extracted first, so that there is
  // a node for valueObjectOf to refresh and read.
  if (e->isType(KivNumVarI::GetTypeInfo())) return e;
  (void)evaluator_->getOrExtractEvalExpr(e);
  return valueObjectOf(evaluator_, e);
}

KivExtractableI* KivMapExprAsNumCollectedMapIteratorI::getIntVar() {
  KivExtractableI* e = currentExpr();
  if (e->isType(KivNumVarI::GetTypeInfo())) return e;
  (void)evaluator_->getOrExtractEvalExpr(e);
  return variableOf(evaluator_, e);
}

KivNum KivMapExprAsNumCollectedMapIteratorI::getNumValue() { return numNodeOf(evaluator_, currentExpr())->getMin(); }
// Goes through getNumValue and converts, so an integer expression also passes through KivNum here,
// unlike in intValueOf.
KivInt KivMapExprAsNumCollectedMapIteratorI::getIntValue() { return static_cast<KivInt>(getNumValue()); }

KivMapAsExtractableCollectedMapIteratorI::KivMapAsExtractableCollectedMapIteratorI(
    KivAdvModelEvaluatorI* evaluator, KivMapAsExtractableCollectedMapI* map)
    : KivExtractableCollectedMapIteratorI(allocatorOf(map), map),
      evaluator_(evaluator),
      items_(map->getMap(), evaluator) {}

KivMapAsExtractableCollectedMapIteratorI::~KivMapAsExtractableCollectedMapIteratorI() = default;

KivExtractableI* KivMapAsExtractableCollectedMapIteratorI::getExtractable() { return currentItem(); }

void KivMapAsExtractableCollectedMapIteratorI::next() {
  items_.next();
  ++itemNumber_;
}

KivMapExprAsExtractableCollectedMapIteratorI::~KivMapExprAsExtractableCollectedMapIteratorI() = default;

// Each item is itself an expression: it is extracted on demand and the object of its node is
// returned, not the expression.
KivExtractableI* KivMapExprAsExtractableCollectedMapIteratorI::getExtractable() {
  KivExtractableI* e = currentItem();
  (void)evaluator_->getOrExtractEvalExpr(e);
  return nodeObjectOf(evaluator_, e);
}

// ==== appended iterators ===========================================================================

namespace {

// The iterator of one part for the evaluator, through the handle's checks.
template <class Handle, class Map>
typename Handle::Iterator partIterator(Map* part, KivAdvModelEvaluatorI* evaluator) {
  typename Handle::Iterator it(Handle(part), evaluator);
  // Checked at once, so an appended iterator never starts on a part that has no iterator behind
  // it.
  if (it.getImpl() == nullptr) throw KivWrongUsage(Handle::Texts::EmptyIterator);
  return it;
}

}  // namespace

template <class Root, class Handle, class AppendedMap>
KivAppendedIteratorBase<Root, Handle, AppendedMap>::KivAppendedIteratorBase(KivAdvModelEvaluatorI* evaluator,
                                                                            AppendedMap* map)
    : Root(allocatorOf(map), map), evaluator_(evaluator), current_(partIterator<Handle>(map->getLeft(), evaluator)) {
  // With an empty left part the right one is opened right away; otherwise ok() would report the
  // end although the right part still has items. If both are empty, ok() is false from the start.
  if (!current_.getImpl()->ok()) switchToRight();
}

template <class Root, class Handle, class AppendedMap>
KivAppendedIteratorBase<Root, Handle, AppendedMap>::~KivAppendedIteratorBase() {
  // Frees whatever implementation the handle still holds; deleting a null pointer does nothing.
  delete current_.getImpl();
}

// The gate for the other methods: it throws when no part iterator is present, and some callers use
// it for that check alone. Its return type is deduced, so this body has to stand before the code
// that calls it.
template <class Root, class Handle, class AppendedMap>
auto* KivAppendedIteratorBase<Root, Handle, AppendedMap>::current() const {
  if (current_.getImpl() == nullptr) throw KivWrongUsage(Handle::Texts::EmptyIterator);
  return current_.getImpl();
}

template <class Root, class Handle, class AppendedMap>
void KivAppendedIteratorBase<Root, Handle, AppendedMap>::switchToRight() {
  // The left iteration is ended before the right one is opened, since the assignment below
  // overwrites the only handle to it. onRight_ ensures that this happens at most once.
  current_.end();
  onRight_ = 1;
  current_ = partIterator<Handle>(static_cast<AppendedMap*>(this->map_)->getRight(), evaluator_);
}

template <class Root, class Handle, class AppendedMap>
bool KivAppendedIteratorBase<Root, Handle, AppendedMap>::ok() const {
  return current()->ok();
}

template <class Root, class Handle, class AppendedMap>
void KivAppendedIteratorBase<Root, Handle, AppendedMap>::next() {
  // With two items on the left, the second call exhausts that part and opens the right one on its
  // first item, so the caller sees no gap. itemNumber_ is not reset at the switch and counts
  // through both parts. Once onRight_ is 1, running out simply makes ok() false.
  current()->next();
  if (!current()->ok() && onRight_ == 0) switchToRight();
  ++itemNumber_;
}

template <class Root, class Handle, class AppendedMap>
void KivAppendedIteratorBase<Root, Handle, AppendedMap>::end() {
  (void)current();
  current_.end();
}

template class KivAppendedIteratorBase<KivNumCollectedMapIteratorI, KivNumCollectedMap, KivAppendedNumCollectedMapI>;
template class KivAppendedIteratorBase<KivExtractableCollectedMapIteratorI, KivExtractableCollectedMap,
                                       KivAppendedExtractableCollectedMapI>;

KivAppendedNumCollectedMapIteratorI::~KivAppendedNumCollectedMapIteratorI() = default;

KivExtractableI* KivAppendedNumCollectedMapIteratorI::getNumVar() {
  (void)current();
  return current_.getNumVar();
}
KivExtractableI* KivAppendedNumCollectedMapIteratorI::getIntVar() {
  (void)current();
  return current_.getIntVar();
}
KivNum KivAppendedNumCollectedMapIteratorI::getNumValue() { return current()->getNumValue(); }
KivInt KivAppendedNumCollectedMapIteratorI::getIntValue() { return current()->getIntValue(); }

KivAppendedExtractableCollectedMapIteratorI::~KivAppendedExtractableCollectedMapIteratorI() = default;

KivExtractableI* KivAppendedExtractableCollectedMapIteratorI::getExtractable() {
  (void)current();
  return current_.getIntVar();
}

// ==== use-count visitors ===========================================================================

void KivFastUseVisitor::visitChild(KivExtractableI*, KivExtractableI* child) {
  // Raises the count of the child, then goes on below it. KivFastReleaseVisitor follows the same
  // steps, so what one adds the other can take away; a change to one path must be made in both.
  if (child == nullptr) return;
  evaluator_->incrUseCount(child);
  descend(child);
}

void KivFastReleaseVisitor::visitChild(KivExtractableI*, KivExtractableI* child) {
  if (child == nullptr) return;
  (void)evaluator_->getEvalExpr(child);
  evaluator_->decrUseCount(child);
  descend(child);
}

void KivFastReleaseVBVisitor::visitChild(KivExtractableI*, KivExtractableI* child) {
  // Stops at index variables, so neither they nor anything below them is touched.
  if (child == nullptr || isIndexVariable(child)) return;
  (void)evaluator_->getEvalExpr(child);
  // Sets the count instead of lowering it: a child at 3 goes to 0, not to 2, whoever held those
  // uses.
  evaluator_->setUseCount(child, 0);
  descend(child);
}
