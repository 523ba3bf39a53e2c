// Collected maps of both families: construction with their reference counts, the shared bodies of
// the map-based and appended variants, range checks, copies, visits and displays.
#include "kiv/collected_map.h"

#include <atomic>
#include <ostream>

#include "kiv/collected_map_iterators.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/map.h"
#include "kiv/ordered_set.h"
#include "kiv/range_expr.h"
#include "kiv/ranges.h"
#include "kiv/scope_guard.h"

namespace {

// The reference a real map holds on its comprehension, given back unless recycled.
void giveBackComprehension(KivEnvI* env, KivComprehensionI* comprehension) {
  // Pairs with useComprehension: each reference taken there is given back by one call here, or the
  // comprehension's count no longer matches its users.
  if (comprehension != nullptr) env->deleteUnlessRecycled(comprehension);
}

void useComprehension(KivComprehensionI* comprehension) {
  if (comprehension != nullptr) comprehension->incrementReferenceCount();
}

// ---- the map-based variants' bodies, shared by both families ----------------------------------------

KivDiscreteDataCollectionI* firstIndexer(KivMapI* map) {
  // Null stands for both a missing map and a map with no dimensions, so the callers below test one
  // pointer instead of repeating the two checks.
  return map != nullptr && map->getNbDim() > 0 ? map->getIndexer(0) : nullptr;
}

KivInt mapNbDim(KivMapI* map) { return map != nullptr ? map->getNbDim() : 0; }

// With two or more dimensions the answer is true without looking at the indexers. With one, the
// first indexer decides; with none, firstIndexer gives null and the answer is false.
bool mapIsIntIndexed(KivMapI* map) {
  if (mapNbDim(map) > 1) return true;
  KivDiscreteDataCollectionI* indexer = firstIndexer(map);
  return indexer != nullptr && indexer->isIntCollection();
}

bool mapIsIntSetIndexed(KivMapI* map) {
  KivDiscreteDataCollectionI* indexer = firstIndexer(map);
  return indexer != nullptr && indexer->isType(KivIntSetI::GetTypeInfo());
}

// The returned indexer cannot be null, because mapIsIntSetIndexed is false for a null indexer and
// the throw comes first.
KivDiscreteDataCollectionI* mapIntSetIndex(KivMapI* map) {
  if (!mapIsIntSetIndexed(map)) throw KivWrongUsage("Cannot get an intSetIndex when the indexer is not an intSet.");
  return firstIndexer(map);
}

// The first index is the minimum of the first dimension's indexer: a range 4..9 gives 4. A null
// map, a map without dimensions and an indexer of another type all end in KivNotImplemented with
// the caller's text.
KivInt mapFirstIndex(KivMapI* map, const char* refusal) {
  KivDiscreteDataCollectionI* indexer = firstIndexer(map);
  if (indexer != nullptr &&
      (indexer->getTypeInfo() == KivIntRangeI::GetTypeInfo() || indexer->isType(KivIntAbstractSetI::GetTypeInfo())))
    return static_cast<KivIntAbstractSetI*>(indexer)->getMin();
  throw KivNotImplemented(refusal);
}

// Visits every leaf item of the map as a child of the owner.
class LeafItemVisitor : public KivMapLeafVisitor {
public:
  LeafItemVisitor(KivExtractableVisitor* visitor, KivExtractableI* owner) : visitor_(visitor), owner_(owner) {}
  void visitItems(void*, KivArrayI* items) override {
    // The slots are read as integers that hold object addresses, so the cast is valid only for
    // maps whose items are extractables. The callers check the item kind first; in a map of plain
    // numbers the values would be taken for pointers.
    for (KivInt i = 0, n = items->getSize(); i < n; ++i)
      visitor_->visitChild(owner_, reinterpret_cast<KivExtractableI*>(items->get<KivInt>(i)));
  }
  // Does not ask for an early stop, since a skipped leaf array would leave its items out of the
  // visit.
  bool isDone() const override { return false; }

private:
  KivExtractableVisitor* visitor_;
  KivExtractableI* owner_;
};

// Reports only the items. The caller has to wrap the call in beginVisit and endVisit for the same
// owner.
void visitMapLeaves(KivMapI* map, KivExtractableVisitor* visitor, KivExtractableI* owner) {
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivExtractableMap::visitSubExtractables");
  LeafItemVisitor leaves(visitor, owner);
  KivMapI::visitLeafItems(map, &leaves, nullptr);
}

// ---- the range check, shared by both families ---------------------------------------------------------

template <class RangeException, class Map>
void checkItemCount(Map* map, KivAdvModelEvaluatorI* evaluator, KivInt size) {
  // Without an index range there is nothing to compare, so every item count passes.
  KivIntRangeExprI* range = map->getIndexRange();
  if (range == nullptr) return;
  KivInt lb = evaluator->evaluate(range->getLB());
  KivInt ub = evaluator->evaluate(range->getUB());
  // Both bounds are inclusive: the range 2..5 needs 5 - 2 + 1 = 4 items, so a size of 3 throws.
  // The size is compared only when the lower bound is below the upper one.
  if (lb < ub && size != ub - lb + 1) throw RangeException(map);
}

// The append checks of both families, in order.
template <class Map>
void checkAppend(Map* left, Map* right, const char* nullLeft, const char* nullRight, const char* differentTypes) {
  // The null tests come first because the type test dereferences both maps. When both are null,
  // the left one is reported.
  if (left == nullptr) throw KivWrongUsage(nullLeft);
  if (right == nullptr) throw KivWrongUsage(nullRight);
  if (left->getType() != right->getType()) throw KivWrongUsage(differentTypes);
}

// The cast back to T relies on the copy having the same class as the original.
template <class T>
T* copyOf(KivEnvI* env, T* object) {
  return static_cast<T*>(env->getCopy(object));
}

// The memory comes from the allocator of the map's environment, not from the evaluator. The
// iterator handle that receives the result deletes it in its end().
template <class Iterator, class Map>
Iterator* makeIterator(KivAdvModelEvaluatorI* evaluator, Map* map) {
  return new (map->getEnv()->getAllocator()) Iterator(evaluator, map);
}

// Visits the children in order between beginVisit and endVisit (null children skipped).
template <class... Children>
void visitChildren(KivExtractableVisitor* visitor, KivExtractableI* owner, Children*... children) {
  // The comma fold below runs strictly left to right, so the argument order is the order the
  // visitor sees. Each step is a lambda called on the spot, because a fold takes expressions and
  // an if is a statement.
  visitor->beginVisit(owner);
  (
      [&] {
        if (children != nullptr) visitor->visitChild(owner, children);
      }(),
      ...);
  visitor->endVisit(owner);
}

}  // namespace

// ==== handles ======================================================================================

template <class Impl, class Traits>
Impl* KivCollectedMapHandle<Impl, Traits>::checkedImpl() const {
  // Traits supplies the message, so one body reports the error in the words of either family.
  if (impl_ == nullptr) throw KivWrongUsage(Traits::EmptyMap);
  return impl_;
}

template <class IteratorImpl, class MapImpl, class Traits>
KivCollectedMapIteratorHandle<IteratorImpl, MapImpl, Traits>::KivCollectedMapIteratorHandle(
    const KivCollectedMapHandle<MapImpl, Traits>& map, KivAdvModelEvaluatorI* evaluator)
    : impl_(nullptr) {
  // The map is checked before the evaluator, so an empty map handle is the error reported when
  // both are missing. The map's own iterator() then chooses the iterator class.
  MapImpl* m = map.checkedImpl();
  if (evaluator == nullptr) throw KivWrongUsage("ASSERT FAILED: Using empty KivAdvModelEvaluator handle");
  impl_ = m->iterator(evaluator);
}

template <class IteratorImpl, class MapImpl, class Traits>
IteratorImpl* KivCollectedMapIteratorHandle<IteratorImpl, MapImpl, Traits>::checkedImpl() const {
  if (impl_ == nullptr) throw KivWrongUsage(Traits::EmptyIterator);
  return impl_;
}

template <class IteratorImpl, class MapImpl, class Traits>
void KivCollectedMapIteratorHandle<IteratorImpl, MapImpl, Traits>::end() {
  IteratorImpl* it = checkedImpl();
  // The handle is emptied before the iterator's end() runs, and the scope guard deletes the
  // iterator even if that call throws. A second end() on the same handle therefore fails in
  // checkedImpl instead of deleting twice.
  impl_ = nullptr;
  KivAtScopeExit release([it] { delete it; });
  it->end();
}

template <class IteratorImpl, class MapImpl, class Traits>
template <class Read>
KivExtractableI* KivCollectedMapIteratorHandle<IteratorImpl, MapImpl, Traits>::readChecked(std::int32_t kind,
                                                                                           const char* badType,
                                                                                           Read read) const {
  IteratorImpl* it = checkedImpl();
  // The kind is a property of the whole map, not of the current item. It is tested before the
  // read, so an iterator over numbers is never asked for a variable.
  if (it->getMap()->getType() != kind) throw KivWrongUsage(badType);
  return read(it);
}

// The member bodies above are visible only in this source file, so both families are instantiated
// here for other users to link against. These lines must stay below the definitions, since an
// explicit instantiation covers only members already defined. readChecked is a member template and
// is instantiated by the getters that follow.
template class KivCollectedMapHandle<KivNumCollectedMapI, KivNumCollectedMapTexts>;
template class KivCollectedMapHandle<KivExtractableCollectedMapI, KivExtractableCollectedMapTexts>;
template class KivCollectedMapIteratorHandle<KivNumCollectedMapIteratorI, KivNumCollectedMapI, KivNumCollectedMapTexts>;
template class KivCollectedMapIteratorHandle<KivExtractableCollectedMapIteratorI, KivExtractableCollectedMapI,
                                             KivExtractableCollectedMapTexts>;

KivExtractableI* KivNumCollectedMap::Iterator::getIntVar() const {
  return readChecked(IntVars, "KivNumCollectedMap::Iterator::getIntVar : Bad type of item.",
                     [](KivNumCollectedMapIteratorI* it) { return it->getIntVar(); });
}

KivExtractableI* KivNumCollectedMap::Iterator::getNumVar() const {
  return readChecked(NumVars, "KivNumCollectedMap::Iterator::getNumVar : Bad type of item.",
                     [](KivNumCollectedMapIteratorI* it) { return it->getNumVar(); });
}

// Kind 0 is also the kind for which KivMapAsExtractableCollectedMapI visits its items as children.
KivExtractableI* KivExtractableCollectedMap::Iterator::getIntVar() const {
  return readChecked(0, "KivExtractableCollectedMap::Iterator::getIntVar : Bad type of item.",
                     [](KivExtractableCollectedMapIteratorI* it) { return it->getExtractable(); });
}

// A null object and an object of another type both give nullptr, so a caller can test and convert
// in one step. The static_cast is reached only once the type test has passed.
KivNumCollectedMapI* KivAsNumCollectedMap(KivRtti* object) {
  return object != nullptr && object->isType(KivNumCollectedMapI::GetTypeInfo())
             ? static_cast<KivNumCollectedMapI*>(object)
             : nullptr;
}

KivExtractableCollectedMapI* KivAsExtractableCollectedMap(KivRtti* object) {
  return object != nullptr && object->isType(KivExtractableCollectedMapI::GetTypeInfo())
             ? static_cast<KivExtractableCollectedMapI*>(object)
             : nullptr;
}

// ==== numeric family ===============================================================================

KIV_RTTI_DEFINE(KivNumCollectedMapI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumCollectedMapI)
KivNumCollectedMapI::~KivNumCollectedMapI() = default;

// The exception type is named here and the map type is deduced from this, so the shared check
// throws the numeric family's exception and hands it this map.
void KivNumCollectedMapI::checkRange(KivAdvModelEvaluatorI* evaluator, KivInt size) {
  checkItemCount<KivNumCollectedMapRangeException>(this, evaluator, size);
}

// Common base of the numeric maps that store an index range and an item kind. The range may be
// null, so useExprs and releaseExprs both test it; they must stay mirror images.
KIV_RTTI_DEFINE(KivIndexedNumCollectedMapI, KivNumCollectedMapI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIndexedNumCollectedMapI)

KivIndexedNumCollectedMapI::KivIndexedNumCollectedMapI(KivEnvI* env, KivIntRangeExprI* indexRange,
                                                       KivNumCollectedMap::Type type, const char* name)
    : KivNumCollectedMapI(env, name), indexRange_(indexRange), type_(type) {}

KivIndexedNumCollectedMapI::~KivIndexedNumCollectedMapI() = default;

void KivIndexedNumCollectedMapI::useExprs() {
  if (indexRange_ != nullptr) indexRange_->incrementReferenceCount();
}

void KivIndexedNumCollectedMapI::releaseExprs() {
  if (indexRange_ != nullptr) env_->releaseExpr(indexRange_);
}

// A numeric map computed from a comprehension and a value expression. It holds one reference on
// the comprehension from construction to destruction, and one more for each useExprs call until
// the matching releaseExprs.
KIV_RTTI_DEFINE(KivRealNumCollectedMapI, KivIndexedNumCollectedMapI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivRealNumCollectedMapI)

KivRealNumCollectedMapI::KivRealNumCollectedMapI(KivEnvI* env, KivComprehensionI* comprehension,
                                                 KivIntRangeExprI* indexRange, KivNumExprI* value,
                                                 KivNumCollectedMap::Type type, const char* name)
    : KivIndexedNumCollectedMapI(env, indexRange, type, name),
      ownRange_(indexRange),
      comprehension_(comprehension),
      value_(value) {
  useComprehension(comprehension_);
}

KivRealNumCollectedMapI::~KivRealNumCollectedMapI() { giveBackComprehension(env_, comprehension_); }

// The lower bound is evaluated on each call, so it follows the evaluator's current values. A range
// 3..7 gives 3, and a map without a range starts at 0.
KivInt KivRealNumCollectedMapI::getFirstIndex(KivAdvModelEvaluatorI* evaluator) {
  KivIntRangeExprI* range = getIndexRange();
  return range != nullptr ? evaluator->evaluate(range->getLB()) : 0;
}

KivNumCollectedMapIteratorI* KivRealNumCollectedMapI::iterator(KivAdvModelEvaluatorI* evaluator) {
  return makeIterator<KivRealNumCollectedMapIteratorI>(evaluator, this);
}

// Replaces the base version and so has to count the index range itself, besides the comprehension
// and the value. An object added here must also be added to releaseExprs.
void KivRealNumCollectedMapI::useExprs() {
  if (indexRange_ != nullptr) indexRange_->incrementReferenceCount();
  useComprehension(comprehension_);
  if (value_ != nullptr) value_->incrementReferenceCount();
}

// Gives back exactly what one useExprs call took. The constructor's own reference on the
// comprehension is not included; the destructor returns that one.
void KivRealNumCollectedMapI::releaseExprs() {
  giveBackComprehension(env_, comprehension_);
  if (value_ != nullptr) env_->releaseExpr(value_);
  if (indexRange_ != nullptr) env_->releaseExpr(indexRange_);
}

// Range, value and comprehension are copied through the target environment, and the new map's
// constructor takes its own reference on the copied comprehension. The name is not passed on, so
// the clone gets the constructor's default.
KivExtractableI* KivRealNumCollectedMapI::makeClone(KivEnvI* env) const {
  KivIntRangeExprI* range = copyOf(env, indexRange_.get());
  KivNumExprI* value = copyOf(env, value_.get());
  KivComprehensionI* comprehension = copyOf(env, comprehension_);
  return new (env) KivRealNumCollectedMapI(env, comprehension, range, value, type_);
}

void KivRealNumCollectedMapI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitChildren(visitor, this, static_cast<KivExtractableI*>(indexRange_.get()),
                static_cast<KivExtractableI*>(comprehension_), static_cast<KivExtractableI*>(value_.get()));
}

void KivRealNumCollectedMapI::display(std::ostream& os) const { os << "KivRealNumCollectedMapI"; }

// Presents an existing map as a numeric collected map. The base receives a null index range, so
// index questions are answered from the map's first indexer instead.
KIV_RTTI_DEFINE(KivMapAsNumCollectedMapI, KivIndexedNumCollectedMapI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivMapAsNumCollectedMapI)

KivMapAsNumCollectedMapI::KivMapAsNumCollectedMapI(KivEnvI* env, KivMapI* map, KivNumCollectedMap::Type type,
                                                   const char* name)
    : KivIndexedNumCollectedMapI(env, nullptr, type, name), map_(map) {}

KivMapAsNumCollectedMapI::~KivMapAsNumCollectedMapI() = default;

// The object tag is tested as a bit because it can be combined with a value kind, and it must be
// tested first. The numeric tag is compared as a whole, and what remains counts as integer values.
// NumVars is not returned here, so a caller that wants it has to pass it to the constructor
// itself.
KivNumCollectedMap::Type KivMapAsNumCollectedMapI::KindOfMap(KivMapI* map) {
  std::int32_t tag = map->getItemType();
  // Maps of variables and expressions tag their items as objects (alone or with the value kind).
  if ((tag & KivTagObject) != 0) return KivNumCollectedMap::IntVars;
  if (tag == KivTagNum) return KivNumCollectedMap::NumValues;
  return KivNumCollectedMap::IntValues;
}

KivInt KivMapAsNumCollectedMapI::getNbDim() const { return mapNbDim(map_); }
bool KivMapAsNumCollectedMapI::isIntIndexed() const { return mapIsIntIndexed(map_); }
bool KivMapAsNumCollectedMapI::isIntSetIndexed() const { return mapIsIntSetIndexed(map_); }
KivDiscreteDataCollectionI* KivMapAsNumCollectedMapI::getIntSetIndex() const { return mapIntSetIndex(map_); }

KivInt KivMapAsNumCollectedMapI::getFirstIndex(KivAdvModelEvaluatorI*) {
  return mapFirstIndex(map_, "KivMapAsNumCollectedMapI: Can only use range and set for now");
}

KivNumCollectedMapIteratorI* KivMapAsNumCollectedMapI::iterator(KivAdvModelEvaluatorI* evaluator) {
  return makeIterator<KivMapAsNumCollectedMapIteratorI>(evaluator, this);
}

// The map is handed over as it stands, without a getCopy call, unlike the parts of a real map.
KivExtractableI* KivMapAsNumCollectedMapI::makeClone(KivEnvI* env) const {
  return new (env) KivMapAsNumCollectedMapI(env, map_, type_);
}

void KivMapAsNumCollectedMapI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  if (indexRange_ != nullptr) visitor->visitChild(this, indexRange_);
  // Only the two variable kinds store objects. For IntValues and NumValues the items are plain
  // numbers, and visitMapLeaves would read them as addresses.
  if (type_ == KivNumCollectedMap::NumVars || type_ == KivNumCollectedMap::IntVars) visitMapLeaves(map_, visitor, this);
  visitor->endVisit(this);
}

void KivMapAsNumCollectedMapI::display(std::ostream& os) const { os << "KivMapAsNumCollectedMapI"; }

// Differs from its base in the iterator it creates, its clone and its display text; dimensions,
// indexing and visits are inherited.
KIV_RTTI_DEFINE(KivMapExprAsNumCollectedMapI, KivMapAsNumCollectedMapI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivMapExprAsNumCollectedMapI)
KivMapExprAsNumCollectedMapI::~KivMapExprAsNumCollectedMapI() = default;

KivNumCollectedMapIteratorI* KivMapExprAsNumCollectedMapI::iterator(KivAdvModelEvaluatorI* evaluator) {
  return makeIterator<KivMapExprAsNumCollectedMapIteratorI>(evaluator, this);
}

// Has to be overridden: the inherited version would build a KivMapAsNumCollectedMapI, and the
// clone would then iterate with the wrong iterator class.
KivExtractableI* KivMapExprAsNumCollectedMapI::makeClone(KivEnvI* env) const {
  return new (env) KivMapExprAsNumCollectedMapI(env, map_, type_);
}

void KivMapExprAsNumCollectedMapI::display(std::ostream& os) const { os << "KivMapExprAsNumCollectedMapI"; }

// Two numeric maps of the same item kind seen as one. Either part may itself be an appended map,
// so the calls passed on to left and right walk a whole tree.
KIV_RTTI_DEFINE(KivAppendedNumCollectedMapI, KivNumCollectedMapI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAppendedNumCollectedMapI)

KivAppendedNumCollectedMapI::KivAppendedNumCollectedMapI(KivEnvI* env, KivNumCollectedMapI* left,
                                                         KivNumCollectedMapI* right, const char* name)
    : KivNumCollectedMapI(env, name), left_(left), right_(right) {
  // Runs before any use of the parts. If it throws, this class's destructor does not run, so
  // nothing is released that was not taken.
  checkAppend(left, right, "KivAppendedNumCollectedMapI using null left map",
              "KivAppendedNumCollectedMapI using null right map", "KivAppendedNumCollectedMapI using different types");
  // Takes one use of every expression below both parts. When A and B are appended and the result
  // is appended to C, the inner and the outer constructor each reach A, which then carries two
  // uses.
  left_->useExprs();
  right_->useExprs();
}

KivAppendedNumCollectedMapI::~KivAppendedNumCollectedMapI() {
  // Returns the uses taken by the constructor, except while the environment is ending, when the
  // parts are left untouched.
  if (env_->isEnding()) return;
  releaseExprs();
}

KivInt KivAppendedNumCollectedMapI::getNbDim() const { return left_->getNbDim(); }
// The left part can answer for both, because the constructor refused parts of different kinds.
KivNumCollectedMap::Type KivAppendedNumCollectedMapI::getType() const { return left_->getType(); }

KivNumCollectedMapIteratorI* KivAppendedNumCollectedMapI::iterator(KivAdvModelEvaluatorI* evaluator) {
  return makeIterator<KivAppendedNumCollectedMapIteratorI>(evaluator, this);
}

// Adds a further use on top of the constructor's, for an outer appended map or another user. It
// needs its own releaseExprs, as the destructor returns only one.
void KivAppendedNumCollectedMapI::useExprs() {
  left_->useExprs();
  right_->useExprs();
}

void KivAppendedNumCollectedMapI::releaseExprs() {
  if (left_ != nullptr) left_->releaseExprs();
  if (right_ != nullptr) right_->releaseExprs();
}

// The new map's constructor repeats the append checks on the copies and takes its own uses of
// them, so nothing is counted here.
KivExtractableI* KivAppendedNumCollectedMapI::makeClone(KivEnvI* env) const {
  return new (env) KivAppendedNumCollectedMapI(env, copyOf(env, left_), copyOf(env, right_));
}

void KivAppendedNumCollectedMapI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitChildren(visitor, this, static_cast<KivExtractableI*>(left_), static_cast<KivExtractableI*>(right_));
}

void KivAppendedNumCollectedMapI::display(std::ostream& os) const {
  // Nested maps print themselves through the same call, so three appended maps give a flat text
  // with " append " between the neighbours and no brackets.
  left_->display(os);
  os << " append ";
  right_->display(os);
}

namespace {
// Type record written out by hand: it links to the type getter of KivNumCollectedMapI and carries
// the class name. Its address is the type token, so there must be a single record for the class.
const KivTypeTokenRecord countDiffToken{&KivNumCollectedMapI::GetTypeInfo, "KivCountDiffCollectedMapI"};
// Shared by all calls of GetTypeIndex, which may come from several threads; hence the atomic.
std::atomic<KivInt> countDiffIndex{0};
}  // namespace

KivTypeToken KivCountDiffCollectedMapI::GetTypeInfo() noexcept { return &countDiffToken; }
KivInt KivCountDiffCollectedMapI::GetTypeIndex() { return KivRtti::AssignTypeIndex(countDiffIndex); }

// ==== extractable family ===========================================================================

KIV_RTTI_DEFINE(KivExtractableCollectedMapI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivExtractableCollectedMapI)
KivExtractableCollectedMapI::~KivExtractableCollectedMapI() = default;

void KivExtractableCollectedMapI::checkRange(KivAdvModelEvaluatorI* evaluator, KivInt size) {
  checkItemCount<KivExtractableCollectedMapRangeException>(this, evaluator, size);
}

// Extractable counterpart of KivRealNumCollectedMapI, with the item kind kept as a plain integer
// and the value as a general extractable.
KIV_RTTI_DEFINE(KivRealExtractableCollectedMapI, KivExtractableCollectedMapI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivRealExtractableCollectedMapI)

KivRealExtractableCollectedMapI::KivRealExtractableCollectedMapI(KivEnvI* env, KivComprehensionI* comprehension,
                                                                 KivIntRangeExprI* indexRange, KivExtractableI* value,
                                                                 std::int32_t type, const char* name)
    : KivExtractableCollectedMapI(env, name),
      comprehension_(comprehension),
      indexRange_(indexRange),
      value_(value),
      type_(type) {
  // This reference lasts for the life of the map and is returned by the destructor, so the
  // comprehension stays available to every iterator made in between.
  useComprehension(comprehension_);
}

KivRealExtractableCollectedMapI::~KivRealExtractableCollectedMapI() { giveBackComprehension(env_, comprehension_); }

KivInt KivRealExtractableCollectedMapI::getFirstIndex(KivAdvModelEvaluatorI* evaluator) {
  return indexRange_ != nullptr ? evaluator->evaluate(indexRange_->getLB()) : 0;
}

KivExtractableCollectedMapIteratorI* KivRealExtractableCollectedMapI::iterator(KivAdvModelEvaluatorI* evaluator) {
  return makeIterator<KivRealExtractableCollectedMapIteratorI>(evaluator, this);
}

// The copies are made in the target environment before the new map exists; its constructor then
// takes the reference on the copied comprehension.
KivExtractableI* KivRealExtractableCollectedMapI::makeClone(KivEnvI* env) const {
  KivComprehensionI* comprehension = copyOf(env, comprehension_);
  KivIntRangeExprI* range = copyOf(env, indexRange_.get());
  KivExtractableI* value = copyOf(env, value_);
  return new (env) KivRealExtractableCollectedMapI(env, comprehension, range, value, type_);
}

void KivRealExtractableCollectedMapI::visitSubExtractables(KivExtractableVisitor* visitor) {
  // The comprehension is visited before the index range here, while the numeric real map visits
  // the range first. A visitor that depends on order has to allow for both.
  visitChildren(visitor, this, static_cast<KivExtractableI*>(comprehension_),
                static_cast<KivExtractableI*>(indexRange_.get()), value_);
}

void KivRealExtractableCollectedMapI::display(std::ostream& os) const { os << "KivRealExtractableCollectedMapI"; }

// Extractable view of an existing map. It shares the dimension and indexer helpers with the
// numeric view, so both families answer index questions alike.
KIV_RTTI_DEFINE(KivMapAsExtractableCollectedMapI, KivExtractableCollectedMapI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivMapAsExtractableCollectedMapI)

KivMapAsExtractableCollectedMapI::KivMapAsExtractableCollectedMapI(KivEnvI* env, KivMapI* map, std::int32_t type,
                                                                   const char* name)
    : KivExtractableCollectedMapI(env, name), map_(map), type_(type) {}

KivMapAsExtractableCollectedMapI::~KivMapAsExtractableCollectedMapI() = default;

KivInt KivMapAsExtractableCollectedMapI::getNbDim() const { return mapNbDim(map_); }
bool KivMapAsExtractableCollectedMapI::isIntIndexed() const { return mapIsIntIndexed(map_); }
bool KivMapAsExtractableCollectedMapI::isIntSetIndexed() const { return mapIsIntSetIndexed(map_); }
KivDiscreteDataCollectionI* KivMapAsExtractableCollectedMapI::getIntSetIndex() const { return mapIntSetIndex(map_); }

KivInt KivMapAsExtractableCollectedMapI::getFirstIndex(KivAdvModelEvaluatorI*) {
  return mapFirstIndex(map_, "KivMapAsExtractableCollectedMapI: Can only use range and set for now");
}

KivExtractableCollectedMapIteratorI* KivMapAsExtractableCollectedMapI::iterator(KivAdvModelEvaluatorI* evaluator) {
  return makeIterator<KivMapAsExtractableCollectedMapIteratorI>(evaluator, this);
}

KivExtractableI* KivMapAsExtractableCollectedMapI::makeClone(KivEnvI* env) const {
  return new (env) KivMapAsExtractableCollectedMapI(env, map_, type_);
}

void KivMapAsExtractableCollectedMapI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  // Only kind 0 has its items visited. For another kind the owner is still opened and closed, but
  // no child is reported.
  if (type_ == 0) visitMapLeaves(map_, visitor, this);
  visitor->endVisit(this);
}

void KivMapAsExtractableCollectedMapI::display(std::ostream& os) const { os << "KivMapAsExtractableCollectedMapI"; }

// As in the numeric family, the iterator, the clone and the display text are what set this class
// apart from its base.
KIV_RTTI_DEFINE(KivMapExprAsExtractableCollectedMapI, KivMapAsExtractableCollectedMapI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivMapExprAsExtractableCollectedMapI)
KivMapExprAsExtractableCollectedMapI::~KivMapExprAsExtractableCollectedMapI() = default;

KivExtractableCollectedMapIteratorI* KivMapExprAsExtractableCollectedMapI::iterator(KivAdvModelEvaluatorI* evaluator) {
  return makeIterator<KivMapExprAsExtractableCollectedMapIteratorI>(evaluator, this);
}

// Keeps the clone in this class; the inherited version would return the base class and lose the
// iterator chosen above.
KivExtractableI* KivMapExprAsExtractableCollectedMapI::makeClone(KivEnvI* env) const {
  return new (env) KivMapExprAsExtractableCollectedMapI(env, map_, type_);
}

void KivMapExprAsExtractableCollectedMapI::display(std::ostream& os) const {
  os << "KivMapExprAsExtractableCollectedMapI";
}

KIV_RTTI_DEFINE(KivAppendedExtractableCollectedMapI, KivExtractableCollectedMapI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAppendedExtractableCollectedMapI)

KivAppendedExtractableCollectedMapI::KivAppendedExtractableCollectedMapI(KivEnvI* env,
                                                                         KivExtractableCollectedMapI* left,
                                                                         KivExtractableCollectedMapI* right,
                                                                         const char* name)
    : KivExtractableCollectedMapI(env, name), left_(left), right_(right) {
  // Once this has passed, neither part is null and both have the same kind, which is why the
  // methods below use left_ and right_ without tests.
  checkAppend(left, right, "KivAppendedExtractableCollectedMapI using null left map",
              "KivAppendedExtractableCollectedMapI using null right map",
              "KivAppendedExtractableCollectedMapI using different types");
}

KivAppendedExtractableCollectedMapI::~KivAppendedExtractableCollectedMapI() = default;

KivInt KivAppendedExtractableCollectedMapI::getNbDim() const { return left_->getNbDim(); }
std::int32_t KivAppendedExtractableCollectedMapI::getType() const { return left_->getType(); }

KivExtractableCollectedMapIteratorI* KivAppendedExtractableCollectedMapI::iterator(KivAdvModelEvaluatorI* evaluator) {
  return makeIterator<KivAppendedExtractableCollectedMapIteratorI>(evaluator, this);
}

KivExtractableI* KivAppendedExtractableCollectedMapI::makeClone(KivEnvI* env) const {
  return new (env) KivAppendedExtractableCollectedMapI(env, copyOf(env, left_), copyOf(env, right_));
}

void KivAppendedExtractableCollectedMapI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitChildren(visitor, this, static_cast<KivExtractableI*>(left_), static_cast<KivExtractableI*>(right_));
}

void KivAppendedExtractableCollectedMapI::display(std::ostream& os) const {
  left_->display(os);
  os << " append ";
  right_->display(os);
}

// ==== exceptions ===================================================================================

namespace {

// Declared without a body on purpose: only the two specialisations below exist, so using the
// exception check with any other map type fails to compile.
template <class Map>
struct NullMapText;
template <>
struct NullMapText<KivNumCollectedMapI> {
  static constexpr const char* text = "KivNumCollectedMapException: constructor with NULL map.";
};
template <>
struct NullMapText<KivExtractableCollectedMapI> {
  static constexpr const char* text = "KivExtractableCollectedMapException: constructor with NULL map.";
};

// Returns its argument so that it can run inside a constructor's initialiser list, before map_ is
// set. The print methods can then dereference map_ without a test.
template <class Map>
Map* checkedExceptionMap(Map* map) {
  if (map == nullptr) throw KivWrongUsage(NullMapText<Map>::text);
  return map;
}

// The context, the sub-expression and the index range may be null; the message then has a gap at
// that place instead of failing.
void displayOrNothing(std::ostream& os, const KivExtractableI* object) {
  if (object != nullptr) object->display(os);
}

}  // namespace

template <class Map>
KivCollectedMapExceptionBase<Map>::KivCollectedMapExceptionBase(Map* map, KivExtractableI* context)
    : KivException(nullptr), map_(checkedExceptionMap(map)), context_(context) {}

template <class Map>
KivCollectedMapExceptionBase<Map>::~KivCollectedMapExceptionBase() = default;

template <class Map>
void KivCollectedMapExceptionBase<Map>::print(std::ostream& os) const {
  os << "In ";
  displayOrNothing(os, context_);
  os << "\nError when accessing the map:\n";
  // Safe to dereference because checkedExceptionMap refused null at construction, whereas context_
  // goes through displayOrNothing.
  map_->display(os);
}

template <class Base>
void KivCollectedMapUnboundBase<Base>::print(std::ostream& os) const {
  os << "In ";
  // Base is a template parameter, so an inherited member is found only through this->. The
  // sub-expression belongs to this class and needs no prefix.
  displayOrNothing(os, this->context_);
  os << "\n Invalid all statement: unbound sub expression: ";
  displayOrNothing(os, subExpression_);
  os << "\n";
}

template <class Base>
void KivCollectedMapRangeBase<Base>::print(std::ostream& os) const {
  os << " Mismatch range in the collected map indexed with \n";
  displayOrNothing(os, this->map_->getIndexRange());
}

// As with the handles, the bodies are defined only here, so each combination in use is
// instantiated here, after the last definition. A new exception base for either family needs its
// own line.
template class KivCollectedMapExceptionBase<KivNumCollectedMapI>;
template class KivCollectedMapExceptionBase<KivExtractableCollectedMapI>;
template class KivCollectedMapUnboundBase<KivNumCollectedMapException>;
template class KivCollectedMapUnboundBase<KivExtractableCollectedMapException>;
template class KivCollectedMapRangeBase<KivNumCollectedMapException>;
template class KivCollectedMapRangeBase<KivExtractableCollectedMapException>;

void KivNumCollectedMapOutOfBoundException::print(std::ostream& os) const {
  os << "In ";
  displayOrNothing(os, context_);
  // The key is followed by the range it was looked up in, or by the default indexing text when the
  // map has no range.
  os << "\n" << key_ << " is out of bounds when accessing element in the collected map indexed with \n";
  if (KivIntRangeExprI* range = map_->getIndexRange())
    range->display(os);
  else
    os << " default indexing";
}

void KivNumCollectedMapMismatchSizeException::print(std::ostream& os) const {
  os << "In ";
  displayOrNothing(os, context_);
  os << "\n mismatch size between the two maps.";
  // -1 marks a size that is not known. Sizes 3 and 5 add " 3 and 5." and a line break; if either
  // is -1, the message ends after the general sentence.
  if (firstSize_ != -1 && secondSize_ != -1) os << " " << firstSize_ << " and " << secondSize_ << ".\n";
}

void KivWrongExtractableCollectedMapDimensionException::print(std::ostream& os) const {
  os << "In ";
  displayOrNothing(os, context_);
  // The expected count was stored with the exception, while the actual one is asked from the map
  // when the message is printed.
  os << "\n a map of " << expectedDims_ << " dimensions is expected.\n   the collected map has " << map_->getNbDim()
     << " dimensions.";
}
