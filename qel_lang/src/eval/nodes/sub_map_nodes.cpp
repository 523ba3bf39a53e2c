#include "sub_map_nodes.h"

#include "../eval_nodes.h"
#include "cumul_nodes.h"
#include "interval_nodes.h"
#include "piecewise_function_nodes.h"
#include "state_function_nodes.h"
#include "tuple_key_reads.h"
#include "tuple_pattern_nodes.h"

#include <algorithm>
#include <cmath>

#include "kiv/array.h"
#include "kiv/env.h"
#include "kiv/eval_node_scope.h"
#include "kiv/exception.h"
#include "kiv/map.h"
#include "kiv/map_index.h"
#include "kiv/ranges.h"
#include "kiv/sub_map_expr.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/variables.h"
#include "kivqel/eval/label_callback.h"
#include "kivqel/eval/model_evaluator.h"

KIV_RTTI_DEFINE(KivEvalIntSubMapExprI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalIntSubMapRootI, KivEvalIntSubMapExprI)
KIV_RTTI_DEFINE(KivEvalIntSubMapSubI, KivEvalIntSubMapExprI)
KIV_RTTI_DEFINE(KivEvalIntSubMapRootLastDimI, KivEvalIntSubMapRootI)
KIV_RTTI_DEFINE(KivEvalIntSubMapSubLastDimI, KivEvalIntSubMapSubI)
KIV_RTTI_DEFINE(KivEvalSymbolSubMapExprI, KivEvalAnyExprI)
KIV_RTTI_DEFINE(KivEvalSymbolSubMapRootI, KivEvalSymbolSubMapExprI)
KIV_RTTI_DEFINE(KivEvalSymbolSubMapSubI, KivEvalSymbolSubMapExprI)
KIV_RTTI_DEFINE(KivEvalSymbolSubMapRootLastDimI, KivEvalSymbolSubMapRootI)
KIV_RTTI_DEFINE(KivEvalSymbolSubMapSubLastDimI, KivEvalSymbolSubMapSubI)
KIV_RTTI_DEFINE(KivEvalNumSubMapExprI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalNumSubMapRootI, KivEvalNumSubMapExprI)
KIV_RTTI_DEFINE(KivEvalNumSubMapSubI, KivEvalNumSubMapExprI)
KIV_RTTI_DEFINE(KivEvalNumSubMapRootLastDimI, KivEvalNumSubMapRootI)
KIV_RTTI_DEFINE(KivEvalNumSubMapSubLastDimI, KivEvalNumSubMapSubI)
KIV_RTTI_DEFINE(KivEvalIntExprSubMapExprI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalIntExprSubMapRootI, KivEvalIntExprSubMapExprI)
KIV_RTTI_DEFINE(KivEvalIntExprSubMapSubI, KivEvalIntExprSubMapExprI)
KIV_RTTI_DEFINE(KivEvalIntExprSubMapRootLastDimI, KivEvalIntExprSubMapRootI)
KIV_RTTI_DEFINE(KivEvalIntExprSubMapSubLastDimI, KivEvalIntExprSubMapSubI)
KIV_RTTI_DEFINE(KivEvalNumExprSubMapExprI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalNumExprSubMapRootI, KivEvalNumExprSubMapExprI)
KIV_RTTI_DEFINE(KivEvalNumExprSubMapSubI, KivEvalNumExprSubMapExprI)
KIV_RTTI_DEFINE(KivEvalNumExprSubMapRootLastDimI, KivEvalNumExprSubMapRootI)
KIV_RTTI_DEFINE(KivEvalNumExprSubMapSubLastDimI, KivEvalNumExprSubMapSubI)
KIV_RTTI_DEFINE(KivEvalIntCollectionSubMapExprI, KivEvalIntCollectionExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionSubMapRootI, KivEvalIntCollectionSubMapExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionSubMapSubI, KivEvalIntCollectionSubMapExprI)
KIV_RTTI_DEFINE(KivEvalIntCollectionSubMapRootLastDimI, KivEvalIntCollectionSubMapRootI)
KIV_RTTI_DEFINE(KivEvalIntCollectionSubMapSubLastDimI, KivEvalIntCollectionSubMapSubI)
KIV_RTTI_DEFINE(KivEvalNumCollectionSubMapExprI, KivEvalFloatCollectionExprI)
KIV_RTTI_DEFINE(KivEvalNumCollectionSubMapRootI, KivEvalNumCollectionSubMapExprI)
KIV_RTTI_DEFINE(KivEvalNumCollectionSubMapSubI, KivEvalNumCollectionSubMapExprI)
KIV_RTTI_DEFINE(KivEvalNumCollectionSubMapRootLastDimI, KivEvalNumCollectionSubMapRootI)
KIV_RTTI_DEFINE(KivEvalNumCollectionSubMapSubLastDimI, KivEvalNumCollectionSubMapSubI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionSubMapExprI, KivEvalSymbolCollectionExprI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionSubMapRootI, KivEvalSymbolCollectionSubMapExprI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionSubMapSubI, KivEvalSymbolCollectionSubMapExprI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionSubMapRootLastDimI, KivEvalSymbolCollectionSubMapRootI)
KIV_RTTI_DEFINE(KivEvalSymbolCollectionSubMapSubLastDimI, KivEvalSymbolCollectionSubMapSubI)
KIV_RTTI_DEFINE(KivEvalTupleSetSubMapExprI, KivEvalTupleSetExprI)
KIV_RTTI_DEFINE(KivEvalTupleSetSubMapRootI, KivEvalTupleSetSubMapExprI)
KIV_RTTI_DEFINE(KivEvalTupleSetSubMapSubI, KivEvalTupleSetSubMapExprI)
KIV_RTTI_DEFINE(KivEvalTupleSetSubMapRootLastDimI, KivEvalTupleSetSubMapRootI)
KIV_RTTI_DEFINE(KivEvalTupleSetSubMapSubLastDimI, KivEvalTupleSetSubMapSubI)

namespace {

KivEvalSubMapKeyKind keyKindOf(KivMapExtractIndexI* key, KivEvalIndexExprI* index) {
  if (index == nullptr || key == nullptr) return KivEvalSubMapKeyKind::Lookup;
  const KivTypeToken keyType = key->getTypeInfo();
  if (index->isInt() && keyType == KivMapIntExprIndexI::GetTypeInfo()) return KivEvalSubMapKeyKind::Int;
  // A tuple (not a pattern) valued by the node of the key's own expression, as a generator over a
  // tuple set binds it.
  if (index->isAny() && keyType == KivMapAnyExprIndexI::GetTypeInfo()) {
    KivExtractableI* expression = static_cast<KivMapAnyExprIndexI*>(key)->getExpression();
    if (index->getSource() == expression && index->getTypeInfo() == KivEvalTuplePatternI::GetTypeInfo() &&
        expression->isType(KivTuplePatternI::GetTypeInfo()))
      return KivEvalSubMapKeyKind::TuplePattern;
    if (index->getSource() == expression && index->getValueKind() < 2 &&
        !expression->isType(KivTuplePatternI::GetTypeInfo()))
      return index->getTypeInfo() == KivEvalTupleIndexI::GetTypeInfo() ? KivEvalSubMapKeyKind::TupleIndex
                                                                       : KivEvalSubMapKeyKind::TupleNode;
  }
  return KivEvalSubMapKeyKind::Lookup;
}

// The map's first indexer when it is an integer range.
const KivIntRangeI* intRangeOf(const KivMapI* map) {
  KivDiscreteDataCollectionI* indexer = map->getFirstIndexer();
  return indexer != nullptr && indexer->isIntRange() ? static_cast<const KivIntRangeI*>(indexer) : nullptr;
}

// The offset of a value in the map's range, -1 when the map does not hold it there.
KivInt offsetIn(const KivIntRangeI* range, KivMapI* map, KivInt value) {
  // A value inside a bounded range is its offset there, below the map's size (the range's).
  if (range->getLB() > -KivIntMax && range->getUB() < KivIntMax)
    return value >= range->getLB() && value <= range->getUB() ? value - range->getLB() : -1;
  const KivInt position = range->getIndex(value);
  return position >= 0 && position < map->getSize() ? position : -1;
}

// The count of positions from a range's lower bound that hold its values: 0 for an empty range,
// at most 2^63 (beyond every item count).
std::uint64_t spanOf(const KivIntRangeI* range) {
  const KivInt low = range->getLB();
  const KivInt high = range->getUB();
  if (high < low) return 0;
  constexpr std::uint64_t Cap = std::uint64_t{1} << 63;
  return std::min(static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low), Cap - 1) + 1;
}

// The count of a level's positions inside both its items and the span of its range.
std::uint64_t positionsIn(std::uint64_t span, KivInt count) {
  return std::min(span, static_cast<std::uint64_t>(count));
}

// The position of a row of the map's own tuple set: no lookup by its cells; -1 for another set.
KivInt ownRowPosition(KivMapI* map, const KivTupleCollectionI* set, KivInt position) {
  KivDiscreteDataCollectionI* indexer = map->getFirstIndexer();
  if (indexer == nullptr || set != indexer) return -1;
  return position >= 0 && position < map->getSize() ? position : -1;
}

// The same for a tuple object; -1 for no tuple.
KivInt ownTuplePosition(KivMapI* map, void* value) {
  auto* tuple = static_cast<KivTupleI*>(value);
  return tuple == nullptr ? -1 : ownRowPosition(map, tuple->getCollection(), tuple->getIndex());
}

}  // namespace

template <class Base>
KivEvalSubMapNode<Base>::KivEvalSubMapNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                           KivMapExtractIndexI* key, KivEvalIndexExprI* index, KivMapI* map,
                                           KivEvalSubMapNode* parent, bool lastDimension)
    : Base(evaluator, source),
      key_(key),
      index_(index),
      map_(map),
      parent_(parent),
      lastDimension_(lastDimension ? 1 : 0),
      keyKind_(keyKindOf(key, index)),
      subscript_(keyKind_ == KivEvalSubMapKeyKind::Int ? static_cast<KivEvalIntExprI*>(index) : nullptr),
      // A root without a map reads nothing in place (the general selection reports it).
      generatorIndex_(parent == nullptr && map == nullptr ? nullptr : subscript_.getGeneratorIndex()),
      aboveIndex_(parent != nullptr && parent->parent_ == nullptr ? parent->generatorIndex_ : nullptr) {
  if (index_ != nullptr) index_->addDependent(this);
  if (parent_ != nullptr) parent_->addDependent(this);
}

template <class Base>
void KivEvalSubMapNode<Base>::normalize(KivEvalNormalizer* normalizer) {
  // Outside every generator the links are left as they are, as for any other node.
  if (KivEvalOperandScope != nullptr && !KivEvalOperandScope(normalizer)) return;
  if (parent_ != nullptr) parent_->normalize(normalizer);
  if (index_ != nullptr) index_->normalize(normalizer);
}

template <class Base>
bool KivEvalSubMapNode<Base>::indexBound() {
  if (index_ == nullptr) return true;
  if (keyKind_ == KivEvalSubMapKeyKind::Int) return subscript_.isBound();
  // A row binding is bound without its tuple object.
  if (keyKind_ == KivEvalSubMapKeyKind::TupleIndex && static_cast<KivEvalTupleIndexI*>(index_)->getRowSet() != nullptr)
    return true;
  return index_->isBound();
}

template <class Base>
bool KivEvalSubMapNode<Base>::indicesBound() {
  for (KivEvalSubMapNode* link = this; link != nullptr; link = link->parent_)
    if (!link->indexBound()) return false;
  return true;
}

template <class Base>
KivMapI* KivEvalSubMapNode<Base>::getMap() {
  if (parent_ == nullptr) return map_;
  return static_cast<KivMapI*>(parent_->getSubMap().getPointer());
}

template <class Base>
KivInt KivEvalSubMapNode<Base>::positionIn(KivMapI* map) {
  if (keyKind_ == KivEvalSubMapKeyKind::TuplePattern) {
    auto* pattern = static_cast<KivEvalTuplePatternI*>(index_);
    KivDiscreteDataCollectionI* indexer = map->getFirstIndexer();
    if (const KivInt position = pattern->guessedPositionIn(indexer); position >= 0) return position;
    const KivInt position = key_->evalAbsoluteIndex(this->evaluator_, map);
    pattern->noteFoundPosition(indexer, position);
    return position;
  }
  if (keyKind_ == KivEvalSubMapKeyKind::TupleIndex || keyKind_ == KivEvalSubMapKeyKind::TupleNode)
    if (const KivInt position = tuplePositionIn(map); position >= 0) return position;
  return key_->evalAbsoluteIndex(this->evaluator_, map);
}

template <class Base>
KivInt KivEvalSubMapNode<Base>::tuplePositionIn(KivMapI* map) {
  if (keyKind_ == KivEvalSubMapKeyKind::TupleIndex) {
    auto* index = static_cast<KivEvalTupleIndexI*>(index_);
    // A row binding gives its position without a tuple object.
    if (const KivTupleCollectionI* set = index->getRowSet()) return ownRowPosition(map, set, index->getRowPosition());
    return ownTuplePosition(map, index->getSubstitution());
  }
  if (map->getFirstIndexer() == nullptr || !index_->isBound()) return -1;
  return ownTuplePosition(map, static_cast<KivEvalAnyExprI*>(index_)->getValue());
}

template <class Base>
inline bool KivEvalSubMapNode<Base>::readKept(KivInt value, KivInt now) {
  // A value inside the range is its offset there (a value below the lower bound wraps past every
  // item count).
  const KivIntRangeI* range = sliceRange_;
  const std::uint64_t offset = static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(range->getLB());
  if (value > range->getUB() || offset >= static_cast<std::uint64_t>(sliceCount_)) return false;
  if (offset != static_cast<std::uint64_t>(slicePosition_))
    selectKeptItem(static_cast<KivInt>(offset), now);
  else
    sliceStamp_ = now;
  return true;
}

template <class Base>
inline void KivEvalSubMapNode<Base>::holdLevel(KivMapI* map, const KivArrayI* items) {
  sliceMap_ = map;
  sliceContent_ = map->getContentStamp();
  sliceItems_ = items;
  sliceCount_ = items->getSize();
  sliceTag_ = map->getLevelTag();
  // slice_ is none of this level's items yet.
  slicePosition_ = -1;
}

template <class Base>
inline bool KivEvalSubMapNode<Base>::keepLevel(KivMapI* map) {
  const KivEvalSubMapNode* parent = parent_;
  const KivArrayI* items = map->getItems();
  if (map->getFirstIndexer() != sliceIndexer_ || parent == nullptr || parent->sliceMap_ != indexerLevel_ ||
      parent->sliceContent_ != indexerContent_ || items == nullptr)
    return false;
  walkClock_ = NoWalk;
  holdLevel(map, items);
  return true;
}

template <class Base>
inline bool KivEvalSubMapNode<Base>::selectKept(KivMapI* map, KivInt now) {
  const KivEvalIntIndexI* index = generatorIndex_;
  if (index == nullptr || !index->isSubstituted() || map == nullptr) return false;
  // A level's content stamp is no other level's: the same stamp is the same level, unchanged.
  if (map->getContentStamp() != sliceContent_ && !keepLevel(map)) return false;
  return readKept(index->getSubstitutedValue(), now);
}

template <class Base>
inline bool KivEvalSubMapNode<Base>::selectInPlace(KivMapI* map, KivInt now) {
  KivInt value = 0;
  if (const KivEvalIntIndexI* index = generatorIndex_) [[likely]] {
    if (!index->isSubstituted()) return false;
    value = index->getSubstitutedValue();
  } else {
    if (keyKind_ != KivEvalSubMapKeyKind::Int || !subscript_.isBound()) return false;
    value = subscript_.getValue();
  }
  if (map == nullptr) return false;
  if (map->getContentStamp() != sliceContent_ && !takeLevel(map)) return false;
  return readKept(value, now);
}

template <class Base>
inline bool KivEvalSubMapNode<Base>::selectRootKept(KivInt now) {
  const KivEvalIntIndexI* index = generatorIndex_;
  if (index == nullptr || !index->isSubstituted() || map_->getContentStamp() != sliceContent_) return false;
  return readKept(index->getSubstitutedValue(), now);
}

template <class Base>
inline bool KivEvalSubMapNode<Base>::cellKept(KivInt now) {
  // Only a generator's own index is read in place.
  return cellInWalk(now) || (generatorIndex_ != nullptr && cellChecked(now));
}

template <class Base>
inline bool KivEvalSubMapNode<Base>::cellInWalk(KivInt now) {
  return sliceStamp_ == now || (walkClock_ == KivMapI::getContentClock() && readInWalk(now));
}

template <class Base>
inline bool KivEvalSubMapNode<Base>::readInWalk(KivInt now) {
  // A walk is noted for a link whose key is a generator's own index, and for a sub link whose
  // root's key is one too.
  const KivEvalIntIndexI* index = generatorIndex_;
  if (!index->isSubstituted()) return false;
  if (const KivEvalIntIndexI* above = aboveIndex_) {
    if (!above->isSubstituted()) return false;
    const KivInt value = above->getSubstitutedValue();
    if (value != walkAbove_) return stepInWalk(value, now);
  }
  return readCellInWalk(now);
}

template <class Base>
inline bool KivEvalSubMapNode<Base>::readCellInWalk(KivInt now) {
  // A value below the lower bound wraps past every count of positions.
  const std::uint64_t offset =
      static_cast<std::uint64_t>(generatorIndex_->getSubstitutedValue()) - static_cast<std::uint64_t>(walkLow_);
  if (offset >= walkCount_) return false;
  // The item is read again: a walk moves to another at nearly every read.
  selectKeptItem(static_cast<KivInt>(offset), now);
  return true;
}

template <class Base>
bool KivEvalSubMapNode<Base>::stepInWalk(KivInt above, KivInt now) {
  return walkToLevel(above) && readCellInWalk(now);
}

template <class Base>
inline void KivEvalSubMapNode<Base>::readLevelsAhead(std::uint64_t rootOffset) {
  // Nearly every step asks for levels inside the root's items, where none is to be checked.
  if (rootOffset + LevelsAhead < walkRootCount_) [[likely]]
    readLevelsAheadFrom<true>(rootOffset);
  else
    readLevelsAheadFrom<false>(rootOffset);
}

template <class Base>
template <bool Inside>
inline void KivEvalSubMapNode<Base>::readLevelsAheadFrom(std::uint64_t rootOffset) {
  // How many root values ahead each link is asked for: the farthest link first. A few steps apart,
  // so that a link asked for has come in when its level is reached by the next stage.
  constexpr std::uint64_t Step = LevelsAhead / 5;
  constexpr std::uint64_t MapAhead = 5 * Step, ItemsAhead = 4 * Step, TableAhead = 3 * Step, CellAhead = 2 * Step,
                          ObjectAhead = Step;
  static_assert(MapAhead == LevelsAhead, "the farthest level is the one readLevelsAhead checks");
  const KivArrayI* root = walkRootItems_;
  // The cell's position in each level (a value below the lower bound wraps past every size).
  const std::uint64_t cell =
      static_cast<std::uint64_t>(generatorIndex_->getSubstitutedValue()) - static_cast<std::uint64_t>(walkLow_);
  // The level at a root offset, or null past the root's items (levels in the walk are maps or null).
  auto levelAt = [&](std::uint64_t ahead) -> const KivMapI* {
    const std::uint64_t at = rootOffset + ahead;
    return Inside || at < walkRootCount_ ? reinterpret_cast<const KivMapI*>(root->get<KivInt>(static_cast<KivInt>(at)))
                                         : nullptr;
  };
  // The items of a level holding the cell, or null.
  auto itemsAt = [&](std::uint64_t ahead) -> const KivArrayI* {
    const KivMapI* map = levelAt(ahead);
    const KivArrayI* items = map != nullptr ? map->getItems() : nullptr;
    return items != nullptr && cell < static_cast<std::uint64_t>(items->getSize()) ? items : nullptr;
  };
  if (const KivMapI* map = levelAt(MapAhead)) KivPrefetch(map);
  if (const KivMapI* map = levelAt(ItemsAhead))
    if (const KivArrayI* items = map->getItems()) KivPrefetch(items);
  const auto position = static_cast<KivInt>(cell);
  if (const KivArrayI* items = itemsAt(TableAhead)) items->prefetchBlockEntry(position);
  if (const KivArrayI* items = itemsAt(CellAhead)) items->prefetch(position);
  if ((sliceTag_ & KivTagObject) != 0)
    if (const KivArrayI* items = itemsAt(ObjectAhead)) KivPrefetchHeader(items->get<const void*>(position));
}

template <class Base>
inline bool KivEvalSubMapNode<Base>::walkToLevel(KivInt above) {
  const std::uint64_t offset = static_cast<std::uint64_t>(above) - static_cast<std::uint64_t>(walkRootLow_);
  if (offset >= walkRootCount_) return false;
  if (walkReadsAhead_ && static_cast<std::uint64_t>(above) - static_cast<std::uint64_t>(walkAbove_) == 1)
    readLevelsAhead(offset);
  auto* map = reinterpret_cast<KivMapI*>(walkRootItems_->get<KivInt>(static_cast<KivInt>(offset)));
  if (map == nullptr || map->getFirstIndexer() != sliceIndexer_) return false;
  const KivArrayI* items = map->getItems();
  if (items == nullptr) return false;
  holdLevel(map, items);
  walkCount_ = positionsIn(walkSpan_, sliceCount_);
  walkAbove_ = above;
  return true;
}

template <class Base>
bool KivEvalSubMapNode<Base>::cellChecked(KivInt now) {
  KivEvalSubMapNode* parent = parent_;
  if (parent == nullptr) {
    if (!selectRootKept(now)) return false;
    noteWalk();
    return true;
  }
  // A parent's slice taken earlier at this stamp is read as it is, and no walk is noted from it.
  if (parent->sliceStamp_ == now) return selectKept(static_cast<KivMapI*>(parent->slice_.getPointer()), now);
  if (parent->parent_ != nullptr || !parent->selectRootKept(now) ||
      !selectKept(static_cast<KivMapI*>(parent->slice_.getPointer()), now))
    return false;
  noteWalk();
  return true;
}

template <class Base>
void KivEvalSubMapNode<Base>::noteWalk() {
  // This link, and the root above it, have just read their levels in place, each level checked
  // against its content stamp and each range's bounds read: they hold at the clock as it is now.
  walkLow_ = sliceRange_->getLB();
  walkSpan_ = spanOf(sliceRange_);
  walkCount_ = positionsIn(walkSpan_, sliceCount_);
  if (const KivEvalSubMapNode* root = parent_) {
    walkAbove_ = aboveIndex_->getSubstitutedValue();
    walkRootItems_ = root->sliceItems_;
    walkRootLow_ = root->sliceRange_->getLB();
    walkRootCount_ = positionsIn(spanOf(root->sliceRange_), root->sliceCount_);
    walkReadsAhead_ = walkRootCount_ * std::max<std::uint64_t>(walkCount_, 1) >= ReadAheadCells;
  }
  walkClock_ = KivMapI::getContentClock();
}

template <class Base>
inline bool KivEvalSubMapNode<Base>::rowCellKept(KivInt now) {
  KivInt value = 0;
  KivEvalSubMapNode* parent = parent_;
  if (parent == nullptr)
    return map_ != nullptr && map_->getContentStamp() == sliceContent_ && subscript_.readRowField(value) &&
           readKept(value, now);
  if (parent->parent_ != nullptr) return false;
  if (parent->sliceStamp_ != now &&
      (parent->map_ == nullptr || parent->map_->getContentStamp() != parent->sliceContent_ ||
       !parent->subscript_.readRowField(value) || !parent->readKept(value, now)))
    return false;
  auto* map = static_cast<KivMapI*>(parent->slice_.getPointer());
  if (map == nullptr || !subscript_.readRowField(value)) return false;
  if (map->getContentStamp() != sliceContent_ && !keepLevel(map)) return false;
  return readKept(value, now);
}

template <class Base>
bool KivEvalSubMapNode<Base>::takeLevel(KivMapI* map) {
  const KivIntRangeI* range = intRangeOf(map);
  const KivArrayI* items = map->getItems();
  if (range == nullptr || items == nullptr) return false;
  // The parent's level, when the parent read this map from it in place (a stamp no level has
  // otherwise: the range is not kept for other levels).
  const bool inPlace = parent_ != nullptr && parent_->sliceContent_ != 0;
  sliceIndexer_ = map->getFirstIndexer();
  indexerLevel_ = inPlace ? parent_->sliceMap_ : nullptr;
  indexerContent_ = inPlace ? parent_->sliceContent_ : ~std::uint64_t{0};
  sliceRange_ = range;
  walkClock_ = NoWalk;
  holdLevel(map, items);
  return true;
}

template <class Base>
inline KivMapI* KivEvalSubMapNode<Base>::mapInPlace(KivInt now) {
  KivEvalSubMapNode* parent = parent_;
  if (parent == nullptr) return map_;
  if (parent->sliceStamp_ != now) [[likely]] {
    const bool selected =
        parent->parent_ == nullptr ? parent->selectInPlace(parent->map_, now) : parent->selectChainInPlace(now);
    if (!selected) return nullptr;
  }
  return static_cast<KivMapI*>(parent->slice_.getPointer());
}

template <class Base>
bool KivEvalSubMapNode<Base>::selectChainInPlace(KivInt now) {
  // The links from this one up to the highest not selected at this stamp, this one first.
  KivEvalSubMapNode* chain[MaxChain];
  int count = 0;
  KivEvalSubMapNode* link = this;
  for (; link != nullptr && link->sliceStamp_ != now; link = link->parent_) {
    if (count == MaxChain) return false;
    chain[count++] = link;
  }
  // link: the lowest link above the chain, its slice of this stamp taken (null above the root).
  while (count > 0) {
    KivEvalSubMapNode* next = chain[--count];
    KivMapI* map = next->parent_ == nullptr ? next->map_ : static_cast<KivMapI*>(next->parent_->slice_.getPointer());
    if (!next->selectInPlace(map, now)) return false;
  }
  return true;
}

template <class Base>
inline KivMapI* KivEvalSubMapNode<Base>::mapHere(KivInt now) {
  if (parent_ == nullptr) return map_;
  if (KivMapI* map = mapInPlace(now)) return map;
  return getMap();
}

template <class Base>
const KivQelObject& KivEvalSubMapNode<Base>::getSubMap() {
  return subMapHere();
}

template <class Base>
inline const KivQelObject& KivEvalSubMapNode<Base>::subMapHere() {
  const KivInt now = this->evaluator_->getStamp();
  if (sliceStamp_ == now) return slice_;
  KivMapI* map = mapHere(now);
  if (selectInPlace(map, now)) [[likely]]
    return slice_;
  // A key of another kind, and an integer key left by selectInPlace, apart.
  if (keyKind_ != KivEvalSubMapKeyKind::Int) return selectKeyedSlice(map, now);
  return selectIntSlice(map, now);
}

template <class Base>
[[gnu::noinline]] const KivQelObject& KivEvalSubMapNode<Base>::selectIntSlice(KivMapI* map, KivInt now) {
  return selectSlice(map, now);
}

template <class Base>
inline bool KivEvalSubMapNode<Base>::readKeptTuple(KivMapI* map, KivInt now) {
  // A level's content stamp is no other level's: the same stamp is the level kept, unchanged (only
  // a tuple key keeps one here).
  if (map == nullptr || map->getContentStamp() != sliceContent_) return false;
  const KivInt position = keptTuplePosition(map);
  if (static_cast<std::uint64_t>(position) >= static_cast<std::uint64_t>(sliceCount_)) return false;
  if (keyKind_ == KivEvalSubMapKeyKind::TuplePattern) readTuplesAhead(position);
  selectKeptItem(position, now);
  return true;
}

template <class Base>
inline void KivEvalSubMapNode<Base>::readTuplesAhead(KivInt position) {
  if (static_cast<std::uint64_t>(sliceCount_) < ReadAheadCells) return;
  const KivInt step = static_cast<KivEvalTuplePatternI*>(index_)->guessedPositionStep();
  if (step <= 1) return;
  // Twice as far ahead for the cell as for the object it holds, which is read from the cell.
  const KivInt cell = position + 8 * step, object = position + 4 * step;
  const auto count = static_cast<std::uint64_t>(sliceCount_);
  if (static_cast<std::uint64_t>(cell) < count) sliceItems_->prefetch(cell);
  if ((sliceTag_ & KivTagObject) != 0 && static_cast<std::uint64_t>(object) < count)
    KivPrefetchHeader(sliceItems_->get<const void*>(object));
}

template <class Base>
[[gnu::noinline]] const KivQelObject& KivEvalSubMapNode<Base>::selectKeyedSlice(KivMapI* map, KivInt now) {
  if (readKeptTuple(map, now)) [[likely]]
    return slice_;
  return selectKeepingLevel(map, now);
}

template <class Base>
[[gnu::noinline]] const KivQelObject& KivEvalSubMapNode<Base>::selectKeepingLevel(KivMapI* map, KivInt now) {
  selectSlice(map, now);
  if (keyKind_ == KivEvalSubMapKeyKind::TupleIndex || keyKind_ == KivEvalSubMapKeyKind::TuplePattern)
    keepTupleLevel(map);
  return slice_;
}

template <class Base>
inline KivInt KivEvalSubMapNode<Base>::keptTuplePosition(KivMapI* map) {
  KivDiscreteDataCollectionI* indexer = map->getFirstIndexer();
  if (keyKind_ == KivEvalSubMapKeyKind::TuplePattern)
    return static_cast<KivEvalTuplePatternI*>(index_)->guessedPositionIn(indexer);
  // The other key kept is a tuple index. A row of the level's own set bound by the walk: its
  // position there, inside the set as it is now (positionIn's own-row test).
  const auto* index = static_cast<const KivEvalTupleIndexI*>(index_);
  const KivTupleCollectionI* set = index->getRowSet();
  if (set == nullptr || set != indexer) return -1;
  const KivInt position = index->getRowPosition();
  return position < set->getSize() ? position : -1;
}

template <class Base>
void KivEvalSubMapNode<Base>::keepTupleLevel(KivMapI* map) {
  // selectSlice read the slice from this level, which has items then.
  sliceContent_ = map->getContentStamp();
  sliceItems_ = map->getItems();
  sliceCount_ = sliceItems_->getSize();
  sliceTag_ = map->getLevelTag();
}

template <class Base>
inline const KivQelObject& KivEvalSubMapNode<Base>::selectSlice(KivMapI* map, KivInt now) {
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getAtAbsoluteIndex");
  // An integer subscript over a bounded range is its offset there; every other key goes through
  // positionIn. The item is read in place under the level's tag, as getAtAbsoluteIndex gives it (a
  // position outside the level is reported by the level).
  KivInt position = -1;
  if (keyKind_ == KivEvalSubMapKeyKind::Int && subscript_.isBound())
    if (const KivIntRangeI* range = intRangeOf(map)) position = offsetIn(range, map, subscript_.getValue());
  if (position < 0) position = positionIn(map);
  const KivArrayI* items = map->getItems();
  if (items == nullptr || position < 0 || position >= items->getSize()) map->checkPosition(position);
  slice_ = KivQelObject(map->getLevelTag(), items->get<KivInt>(position));
  sliceMap_ = map;
  slicePosition_ = position;
  // Not a level kept for reading in place.
  sliceContent_ = 0;
  walkClock_ = NoWalk;
  sliceStamp_ = now;
  return slice_;
}

template class KivEvalSubMapNode<KivEvalRangeNode<KivInt>>;
template class KivEvalSubMapNode<KivEvalRangeNode<KivNum>>;
template class KivEvalSubMapNode<KivEvalAnyExprI>;
template class KivEvalSubMapNode<KivEvalIntCollectionExprI>;
template class KivEvalSubMapNode<KivEvalFloatCollectionExprI>;
template class KivEvalSubMapNode<KivEvalSymbolCollectionExprI>;
template class KivEvalSubMapNode<KivEvalTupleSetExprI>;
template class KivEvalSubMapNode<KivEvalIntervalExprI>;
template class KivEvalSubMapNode<KivEvalIntervalSequenceExprI>;
template class KivEvalSubMapNode<KivEvalStateFunctionExprI>;
template class KivEvalSubMapNode<KivEvalAdvPiecewiseFunctionExprI>;
template class KivEvalSubMapNode<KivEvalCumulFunctionExprI>;

// ---- maps of integer and float values -----------------------------------------------------------

template <class Value>
KivNum KivEvalValueSubMap<Value>::otherNumber(const KivQelObject& item) {
  return item.toNum();
}

template <class Value>
inline Value KivEvalValueSubMap<Value>::element() {
  if (this->isLastDimension() && this->sliceStamp_ == this->evaluator_->getStamp()) [[likely]]
    return valueOf(this->slice_);
  return elementApart();
}

template <class Value>
Value KivEvalValueSubMap<Value>::elementApart() {
  if (!this->isLastDimension()) throw KivWrongUsage("Cannot get substitution of an other than the last dimension");
  return valueOf(this->subMapHere());
}

template <class Value>
inline bool KivEvalValueSubMap<Value>::computeKept(KivInt now) {
  // The element read in place: every index up to the root is bound, and the key inside its level.
  if (!this->isLastDimension() || !this->cellKept(now)) return false;
  auto v = valueOf(this->slice_);
  this->store(v, v);
  return true;
}

template <class Value>
void KivEvalValueSubMap<Value>::computeRange() {
  const KivInt now = this->evaluator_->getStamp();
  if (!computeKept(now)) computeRangeApart(now);
}

template <class Value>
void KivEvalValueSubMap<Value>::computeRangeApart(KivInt now) {
  if (this->isLastDimension() && this->rowCellKept(now)) {
    auto v = valueOf(this->slice_);
    this->store(v, v);
    return;
  }
  computeRangeGeneral();
}

template <class Value>
void KivEvalValueSubMap<Value>::computeRangeGeneral() {
  if (this->isLastDimension() && this->indicesBound()) {
    auto v = valueOf(this->subMapHere());
    this->store(v, v);
    return;
  }
  this->store(-KivEvalRangeTraits<Value>::Full, KivEvalRangeTraits<Value>::Full);
}

template <class Value>
bool KivEvalValueSubMap<Value>::isBound() {
  const KivInt now = this->evaluator_->getStamp();
  if (this->stamp_ == now) return this->lowRef() == this->highRef();
  // A number read through the walk takes no call; anything else is refreshed apart.
  if (this->isLastDimension() && this->cellInWalk(now)) [[likely]] {
    const KivQelObject& item = this->slice_;
    if (item.getTag() == KivTagNum || item.getTag() == KivTagInt) {
      auto v = valueOf(item);
      this->store(v, v);
      this->stamp_ = now;
      return this->lowRef() == this->highRef();
    }
  }
  return isBoundApart(now);
}

template <class Value>
bool KivEvalValueSubMap<Value>::isBoundApart(KivInt now) {
  // The walk was tried: the element is the slice of this stamp, one read through the levels
  // checked (a generator's own index only) or one read through the row fields' levels, in
  // computeRangeApart's order without its call; else it is read apart.
  if (this->isLastDimension() &&
      (this->sliceStamp_ == now || (this->generatorIndex_ != nullptr && this->cellChecked(now)) ||
       this->rowCellKept(now))) {
    auto v = valueOf(this->slice_);
    this->store(v, v);
  } else {
    computeRangeGeneral();
  }
  this->stamp_ = now;
  return this->lowRef() == this->highRef();
}

template <class Value>
void KivEvalValueSubMap<Value>::setRangeInternal(Value lo, Value hi) {
  if (!this->isLastDimension() || !this->indicesBound()) {
    this->store(lo, hi);
    return;
  }
  auto v = valueOf(this->getSubMap());
  if (v < lo || v > hi) this->evaluator_->abortEvaluation();
  this->store(v, v);
}

template class KivEvalValueSubMap<KivInt>;
template class KivEvalValueSubMap<KivNum>;

KivInt KivEvalIntSubMapExprI::getSubstitutionAsInt() { return element(); }
KivNum KivEvalNumSubMapExprI::getSubstitutionAsNum() { return element(); }

// ---- maps of integer and float expressions ------------------------------------------------------

template <class Value>
KivExtractableI* KivEvalExprSubMap<Value>::makeValue() {
  // The element is the link's slice of this stamp (another link that stored into the map at this
  // stamp made its own slice then, so the slice read here is current).
  if (this->cellInWalk(this->evaluator_->getStamp()) && this->slice_.isExtractable()) [[likely]]
    if (auto* expression = static_cast<KivExtractableI*>(this->slice_.getPointer())) return expression;
  return makeValueApart();
}

template <class Value>
KivExtractableI* KivEvalExprSubMap<Value>::makeValueApart() {
  if (this->parent_ == nullptr && this->keyKind_ != KivEvalSubMapKeyKind::Int) return makeValueKeyed();
  return makeValueLinked();
}

template <class Value>
KivExtractableI* KivEvalExprSubMap<Value>::makeValueLinked() {
  // The levels kept for a generator's own index are checked first (a walk is noted from them);
  // subMapHere then gives the slice they selected, or selects it.
  if (const KivInt now = this->evaluator_->getStamp(); this->sliceStamp_ != now && this->generatorIndex_ != nullptr)
    this->cellChecked(now);
  const KivQelObject& item = this->subMapHere();
  if (item.isExtractable())
    if (auto* expression = static_cast<KivExtractableI*>(item.getPointer())) return expression;
  return makeValueGeneral();
}

template <class Value>
inline KivExtractableI* KivEvalExprSubMap<Value>::makeValueKeyed() {
  // subMapHere for a root: its map is its own.
  const KivInt now = this->evaluator_->getStamp();
  if (this->sliceStamp_ != now && !this->readKeptTuple(this->map_, now)) this->selectKeepingLevel(this->map_, now);
  const KivQelObject& item = this->slice_;
  if (item.isExtractable())
    if (auto* expression = static_cast<KivExtractableI*>(item.getPointer())) return expression;
  return makeValueGeneral();
}

template <class Value>
KivExtractableI* KivEvalExprSubMap<Value>::makeValueGeneral() {
  const KivQelObject& item = this->subMapHere();
  auto* expression = item.isExtractable() ? static_cast<KivExtractableI*>(item.getPointer()) : nullptr;
  if (expression != nullptr) return expression;
  // A missing element becomes a decision variable of its own, kept in the map.
  KivMapI* map = this->sliceMap_;
  KivEnvI* env = map->getEnv();
  expression = new (env) KivNumVarI(env, 0, static_cast<KivNum>(KivEvalIntMax), std::is_same_v<Value, KivInt> ? 1 : 2);
  // Stored under the level's expression tag: a variable's own tag is that of an integer
  // expression, which a map of float expressions refuses.
  const std::int32_t tag = map->getLevelTag();
  const KivQelObject word(expression);
  map->setAt(this->slicePosition_,
             tag == KivTagIntExpr || tag == KivTagNumExpr ? KivQelObject(tag, word.getWord()) : word);
  this->slice_ = map->getAtAbsoluteIndex(this->slicePosition_);
  return expression;
}

template <class Value>
KivEvalNumExprI* KivEvalExprSubMap<Value>::elementNode() {
  KivExtractableI* expression = makeValue();
  auto* evaluator = static_cast<KivModelEvaluatorI*>(this->evaluator_);
  evaluator->extractOne(expression);
  KivEvalNumExprI* node = KivEvalAsNum(this->evaluator_->getEvalExpr(expression));
  if (node == nullptr) throw KivAlgorithm::NotExtractedException(evaluator, expression);
  node->addDependent(this);
  return node;
}

template <class Value>
void KivEvalExprSubMap<Value>::computeRange() {
  if (!this->isLastDimension() || !this->indicesBound()) {
    this->store(-KivEvalRangeTraits<Value>::Full, KivEvalRangeTraits<Value>::Full);
    return;
  }
  KivNum lo = 0;
  KivNum hi = 0;
  // While a solution is looked at, a plain variable's node would hold its value there: read it
  // without making the node (a sum over a map of variables would make one per cell).
  KivExtractableI* expression = makeValue();
  KivModelEvaluatorSolutionGetterI* solution =
      expression->getTypeInfo() == KivNumVarI::GetTypeInfo() ? KivEvalActiveSolution(this->evaluator_) : nullptr;
  if (solution != nullptr)
    lo = hi = KivEvalVariableSolutionValue(solution, static_cast<KivNumVarI*>(expression));
  else
    elementNode()->getRange(lo, hi);
  if constexpr (std::is_same_v<Value, KivInt>)
    this->store(static_cast<KivInt>(std::ceil(lo)), static_cast<KivInt>(std::floor(hi)));
  else
    this->store(lo, hi);
}

template <class Value>
void KivEvalExprSubMap<Value>::setRangeInternal(Value lo, Value hi) {
  if (!this->isLastDimension() || !this->indicesBound()) {
    this->store(lo, hi);
    return;
  }
  elementNode()->setRange(static_cast<KivNum>(lo), static_cast<KivNum>(hi));
}

template class KivEvalExprSubMap<KivInt>;
template class KivEvalExprSubMap<KivNum>;

// ---- maps of sets -------------------------------------------------------------------------------

template <class Base>
void KivEvalCollectionSubMap<Base>::computeCollection() {
  this->current_ = nullptr;
  if (!this->isLastDimension() || !this->indicesBound()) return;
  const KivQelObject& item = this->getSubMap();
  if constexpr (std::is_same_v<Base, KivEvalIntCollectionExprI>)
    this->current_ = item.getIntCollection();
  else if constexpr (std::is_same_v<Base, KivEvalFloatCollectionExprI>)
    this->current_ = item.getNumCollection();
  else if constexpr (std::is_same_v<Base, KivEvalSymbolCollectionExprI>)
    this->current_ = item.getAnyCollection();
  else
    this->current_ = static_cast<KivTupleSetI*>(static_cast<KivTupleCollectionI*>(item.getAnyCollection()));
}

template class KivEvalCollectionSubMap<KivEvalIntCollectionExprI>;
template class KivEvalCollectionSubMap<KivEvalFloatCollectionExprI>;
template class KivEvalCollectionSubMap<KivEvalSymbolCollectionExprI>;
template class KivEvalCollectionSubMap<KivEvalTupleSetExprI>;

// ---- maps of symbols ----------------------------------------------------------------------------

void KivEvalSymbolSubMapExprI::computeValue() {
  value_ = isLastDimension() && indicesBound() ? getSubMap().getPointer() : nullptr;
}
