// Sub-map nodes: the links of a chain m[i1][i2]...[ik] over a map. A root applies its index to the
// map, a sub to the slice its parent selects; a link at the map's last dimension yields the
// element. Each link selects its slice at most once per evaluator stamp. One template serves the
// element types: integer and float values and expressions (range nodes), symbols (value nodes),
// and integer, float, symbol and tuple sets (set nodes).
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "collection_nodes.h"
#include "int_subscript.h"
#include "kiv/qel_object.h"
#include "range_nodes.h"

class KivArrayI;
class KivDiscreteDataCollectionI;
class KivEvalIntIndexI;
class KivIntRangeI;
class KivMapI;
class KivMapExtractIndexI;

// How a link finds the position of its key, decided once from the key and its index node: an
// integer subscript node (its bound value, read in place for a generator's index), a tuple
// generator's index or another tuple node over the key's own expression (the tuple's own position
// when the map is over its set), the tuple pattern node of the key's own pattern (its guessed row,
// read in place, before the key's lookup), or the key's lookup alone.
enum class KivEvalSubMapKeyKind : std::uint8_t { Lookup, Int, TupleIndex, TupleNode, TuplePattern };

// The links of one element type over the node base Base.
template <class Base>
class KivEvalSubMapNode : public Base {
public:
  // A root (parent null) over the map, or a sub over its parent link; index: the node of this
  // dimension's index expression (null for a constant key).
  KivEvalSubMapNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivMapExtractIndexI* key,
                    KivEvalIndexExprI* index, KivMapI* map, KivEvalSubMapNode* parent, bool lastDimension);
  // This link's index is bound, and so are its parents'.
  bool indicesBound();
  // The map this link indexes: the root's map, or the parent's slice.
  KivMapI* getMap();
  // The element at this link's key, selected once per evaluator stamp (KivMapOutOfBoundException
  // for a key the dimension does not hold).
  const KivQelObject& getSubMap();
  bool isLastDimension() const { return lastDimension_ != 0; }
  bool isLastDimSubMap() const override { return isLastDimension(); }
  KivEvalSubMapNode* getParent() const { return parent_; }
  // The indexes of every link up to the root: a filter over m[i][j] belongs to the generator of
  // the innermost of them.
  void normalize(KivEvalNormalizer* normalizer) override;

protected:
  // The position of this link's key in the map where it is not an integer subscript inside the
  // bounded integer range of the map (getSubMap takes that one as its value's offset there, read
  // from the subscript's node, in place for a generator's own index): a tuple of the map's own
  // tuple set its own position; any other key, and a key outside the map, through the key's own
  // lookup (which reports what is missing).
  KivInt positionIn(KivMapI* map);
  // The position of a tuple key (kinds TupleIndex and TupleNode) found without a lookup, or -1.
  KivInt tuplePositionIn(KivMapI* map);
  // Whether this link's own index is bound (none for a constant key).
  bool indexBound();
  // getSubMap, expanded where it is called (the reads of the last links' own elements).
  [[gnu::always_inline]] inline const KivQelObject& subMapHere();
  // Selects the slice of an integer key inside the integer range of the map and its items, in
  // place, through the level kept from the previous selection while it is the same level,
  // unchanged since (its content stamp); false (nothing selected) for any other key, an unbound
  // one, a null map, and a key outside the map's range or items (selectSlice reports it).
  [[gnu::always_inline]] inline bool selectInPlace(KivMapI* map, KivInt now);
  // selectInPlace for a generator's own index, without a call: in the level kept already, or in a
  // new level of the parent's level whose first indexer is the range kept (keepLevel); false for
  // anything else.
  [[gnu::always_inline]] inline bool selectKept(KivMapI* map, KivInt now);
  // selectKept for a root over its own map.
  [[gnu::always_inline]] inline bool selectRootKept(KivInt now);
  // Keeps the map as the level read in place when its first indexer is the one whose range this
  // link kept, from the parent's level as it is now: false for any other.
  [[gnu::always_inline]] inline bool keepLevel(KivMapI* map);
  // The item at the value in the level kept, selected as this stamp's slice; false for a value
  // outside the level's range or items.
  [[gnu::always_inline]] inline bool readKept(KivInt value, KivInt now);
  // Keeps the map as the level read in place (false, keeping nothing, for a map whose first indexer
  // is no integer range or that has no items).
  [[gnu::noinline]] bool takeLevel(KivMapI* map);
  // Records the map and its items as the level read in place, with no slice of it selected yet.
  [[gnu::always_inline]] inline void holdLevel(KivMapI* map, const KivArrayI* items);
  // Selects the item at the position of the level kept as this stamp's slice.
  [[gnu::always_inline]] inline void selectKeptItem(KivInt position, KivInt now) {
    slice_ = KivQelObject(sliceTag_, sliceItems_->get<KivInt>(position));
    slicePosition_ = position;
    sliceStamp_ = now;
  }
  // The map this link indexes at this stamp when it is found in place: the root's map, or the
  // parent's slice of this stamp, selected in place by the parent and the links above it; null
  // where a link above cannot select its slice in place. Every link above was bound when it gives
  // a map.
  [[gnu::always_inline]] inline KivMapI* mapInPlace(KivInt now);
  // Selects this link's slice in place and those of the links above it not yet selected at this
  // stamp, from the highest down (false where one cannot; a chain longer than MaxChain is left to
  // the general selection).
  [[gnu::noinline]] bool selectChainInPlace(KivInt now);
  static constexpr int MaxChain = 8;
  // This link's slice of this stamp selected in place without a call, by a root or the child of a
  // root over the levels they kept, every index up to the root bound (the reads of the last links'
  // elements): false where subMapHere is to run.
  [[gnu::always_inline]] inline bool cellKept(KivInt now);
  // cellKept where it takes no call: the slice of this stamp, or the walk noted.
  [[gnu::always_inline]] inline bool cellInWalk(KivInt now);
  // cellKept through the walk noted, while the maps' content clock has not moved: the item at the
  // index's value in the level of the root's value, without a check of a level or of the root's
  // link; false where the levels are to be checked again (cellChecked).
  [[gnu::always_inline]] inline bool readInWalk(KivInt now);
  // readInWalk's read of the item in the level reached.
  [[gnu::always_inline]] inline bool readCellInWalk(KivInt now);
  // readInWalk at another value of the root's index: the level of that value, then its item. Out
  // of line, so that the reads within one level take no more than they need.
  [[gnu::noinline]] bool stepInWalk(KivInt above, KivInt now);
  // The level of another value of the root's index taken from the root's items noted, as the
  // level read in place: false for a value outside the root's level, a sub-map without items or
  // over another first indexer.
  [[gnu::always_inline]] inline bool walkToLevel(KivInt above);
  // A walk that steps across the root's values one by one (the cell m[i][j] read for i, i+1, ...
  // at one j) meets each cell in memory of its own, behind a chain of reads: the level's map, its
  // items, their block table, the cell, and the object the cell holds. Asks the processor for
  // those of the levels ahead, one link of the chain for each of a few levels further on, each
  // link read from the level where the one before it was asked for earlier. `rootOffset` is the
  // offset of the root's value reached.
  [[gnu::always_inline]] inline void readLevelsAhead(std::uint64_t rootOffset);
  // readLevelsAhead's requests; Inside: every level asked for lies inside the root's items (the
  // farthest is), so that none is checked against their count.
  template <bool Inside>
  [[gnu::always_inline]] inline void readLevelsAheadFrom(std::uint64_t rootOffset);
  // How far ahead of the root's value reached the farthest level is asked for.
  static constexpr std::uint64_t LevelsAhead = 15;
  // The fewest cells of a map that its walks read ahead in: a smaller map stays in the processor's
  // caches, where asking ahead only costs.
  static constexpr std::uint64_t ReadAheadCells = std::uint64_t{1} << 15;
  // cellKept through the levels kept, each checked against its content stamp; the walk is noted
  // when the links read their levels in place.
  [[gnu::noinline]] bool cellChecked(KivInt now);
  // Notes the walk from the levels just read in place by this link and the root above it.
  void noteWalk();
  // The map this link indexes at this stamp: mapInPlace, else the parent's slice through the
  // general selection.
  [[gnu::always_inline]] inline KivMapI* mapHere(KivInt now);
  // The slice through the key's position in the map, however the key is found (every key kind;
  // a key the map does not hold is reported).
  [[gnu::always_inline]] inline const KivQelObject& selectSlice(KivMapI* map, KivInt now);
  // selectSlice apart, for an integer key that selectInPlace left (outside the map, or a map whose
  // first indexer is no integer range).
  const KivQelObject& selectIntSlice(KivMapI* map, KivInt now);
  // cellKept for the integer fields of rows bound by the walk (a.p): this last link's slice of this
  // stamp selected in place by a root or the child of a root whose keys are such fields (or already
  // selected), over the levels they kept; false where subMapHere is to run.
  [[gnu::always_inline]] inline bool rowCellKept(KivInt now);
  // selectSlice apart, for every key but an integer one: a tuple key (kinds TupleIndex and
  // TuplePattern) is read without a call in the level kept from its previous selection, while that
  // level is unchanged (its content stamp), when its position is known there without a search (a
  // row of the level's own tuple set bound by the walk, a pattern's guessed row); any other
  // selection goes through selectSlice, and a tuple key's level is kept for the next one.
  const KivQelObject& selectKeyedSlice(KivMapI* map, KivInt now);
  // The slice of a tuple key read in the level kept, as selectKeyedSlice reads it: false where
  // selectKeepingLevel is to run.
  [[gnu::always_inline]] inline bool readKeptTuple(KivMapI* map, KivInt now);
  // A pattern whose guessed rows step across the set (z[<p, m>] for p = 1, 2, ... at one m) meets
  // each cell in memory of its own: the cells a few steps ahead, and the objects they hold, are
  // asked for. `position` is the position reached.
  [[gnu::always_inline]] inline void readTuplesAhead(KivInt position);
  // selectSlice, then the level kept for a tuple key.
  [[gnu::noinline]] const KivQelObject& selectKeepingLevel(KivMapI* map, KivInt now);
  // The position of a tuple key in the level kept, known without a search, or -1.
  [[gnu::always_inline]] inline KivInt keptTuplePosition(KivMapI* map);
  // Keeps the level of the slice just selected (its content stamp, items, their count and tag) for
  // the tuple key's next selection, the slice's position left as it is.
  void keepTupleLevel(KivMapI* map);

  KivMapExtractIndexI* key_;
  KivEvalIndexExprI* index_;
  KivMapI* map_;
  KivEvalSubMapNode* parent_;
  KivInt lastDimension_;
  KivEvalSubMapKeyKind keyKind_;
  // The index node as an integer subscript (of a key of kind Int), and as a generator's own
  // integer index (read in place) when it is one.
  KivEvalIntSubscript subscript_;
  KivEvalIntIndexI* generatorIndex_;
  KivInt sliceStamp_ = 0;
  KivQelObject slice_;
  // Where slice_ was read: its map and its position there.
  KivMapI* sliceMap_ = nullptr;
  KivInt slicePosition_ = -1;
  // The content stamp sliceMap_ had when it was kept as the level read in place (0: not kept; a
  // tuple key keeps its level the same way, through selectKeyedSlice, without a range), and
  // what was read of it then: its first indexer as an integer range, its items, their count and
  // their tag. While the level's stamp stays (a level and its stamp name one content, no other
  // level's, and a level's first indexer is fixed), these are the level's: a root keeps its map's
  // level, and a sub link the level of its parent's key for as long as that key stays. The range's
  // bounds are read at every use.
  std::uint64_t sliceContent_ = 0;
  const KivIntRangeI* sliceRange_ = nullptr;
  const KivArrayI* sliceItems_ = nullptr;
  KivInt sliceCount_ = 0;
  std::int32_t sliceTag_ = 0;
  // The first indexer that sliceRange_ is, and the parent's level (with its content stamp) that
  // held the level it was read from. While the parent reads in place from that level unchanged,
  // the levels it holds are the ones it held then, and so is that level's indexer: another of
  // those levels whose first indexer is the same object has the kept range (the other levels of a
  // sub link's parent level are then taken without asking their indexer again).
  const KivDiscreteDataCollectionI* sliceIndexer_ = nullptr;
  const KivMapI* indexerLevel_ = nullptr;
  std::uint64_t indexerContent_ = 0;
  // The walk noted: what a root, or a sub link under a root (both keys a generator's own index),
  // read of its levels when the maps' content clock was at walkClock_ (NoWalk: nothing noted).
  // While the clock stays there, no level was made, changed or freed and no range bound moved, so
  // these hold: the level read (sliceMap_, its items, count and tag) with its range's lower bound
  // and the count of its positions inside both its items and its range; for a sub link, the root's
  // value that level belongs to, the root's items, lower bound and count of positions the same
  // way, and the count of positions the levels' range (sliceIndexer_) allows. Every other
  // selection of this link's level drops the walk.
  static constexpr std::uint64_t NoWalk = ~std::uint64_t{0};
  std::uint64_t walkClock_ = NoWalk;
  KivInt walkLow_ = 0;
  std::uint64_t walkCount_ = 0;
  std::uint64_t walkSpan_ = 0;
  KivInt walkAbove_ = 0;
  const KivArrayI* walkRootItems_ = nullptr;
  KivInt walkRootLow_ = 0;
  std::uint64_t walkRootCount_ = 0;
  // Whether the walk reads the levels ahead (readLevelsAhead): its map has ReadAheadCells or more.
  bool walkReadsAhead_ = false;
  // The root's index as a generator's own integer index, for a sub link under a root (else null).
  const KivEvalIntIndexI* aboveIndex_;
};

// Maps of integer or float values: the last dimension has [v, v] once every index is bound; a
// narrowing of a bound element fails unless it holds v; other links have the full range and store
// a narrowing.
template <class Value>
class KivEvalValueSubMap : public KivEvalSubMapNode<KivEvalRangeNode<Value>> {
public:
  using KivEvalSubMapNode<KivEvalRangeNode<Value>>::KivEvalSubMapNode;
  void computeRange() override;
  void setRangeInternal(Value lo, Value hi) override;
  // The range refreshed through this class's computeRange, then whether it is one value.
  bool isBound() override;

protected:
  // The value at the key, the link's slice of this stamp; KivWrongUsage "Cannot get substitution of an other
  // than the last dimension" for a link that holds slices. The slice read at this stamp already is
  // taken in place.
  [[gnu::always_inline]] inline Value element();
  // The item as a number: a float or an integer item; any other is refused as toNum refuses it.
  static KivNum numberOf(const KivQelObject& item) {
    if (item.getTag() == KivTagNum) return std::bit_cast<KivNum>(item.getWord());
    if (item.getTag() == KivTagInt) return static_cast<KivNum>(item.getWord());
    return otherNumber(item);
  }

private:
  [[gnu::noinline]] static KivNum otherNumber(const KivQelObject& item);
  // The item as the node's value: an integer item of an integer map is taken as it is, since a
  // trip through a float would round the integers beyond 2^53.
  static Value valueOf(const KivQelObject& item) {
    if constexpr (std::is_same_v<Value, KivInt>)
      if (item.getTag() == KivTagInt) return static_cast<KivInt>(item.getWord());
    return static_cast<Value>(numberOf(item));
  }
  // computeRange and element where the element is not read through the levels the links kept, at
  // the evaluator's stamp `now`.
  [[gnu::noinline]] void computeRangeApart(KivInt now);
  // computeRangeApart where the element is not read through the row fields' levels either.
  [[gnu::noinline]] void computeRangeGeneral();
  // isBound where the element is not a number read through the walk.
  [[gnu::noinline]] bool isBoundApart(KivInt now);
  [[gnu::noinline]] Value elementApart();
  // The range of the element read through the levels kept, without a call: false where
  // computeRangeApart is to run.
  [[gnu::always_inline]] inline bool computeKept(KivInt now);
};

class KivEvalIntSubMapExprI : public KivEvalValueSubMap<KivInt> {
  KIV_RTTI_DECLARE(KivEvalIntSubMapExprI)
public:
  using KivEvalValueSubMap::KivEvalValueSubMap;
  KivInt getSubstitutionAsInt() override;
};

class KivEvalNumSubMapExprI : public KivEvalValueSubMap<KivNum> {
  KIV_RTTI_DECLARE(KivEvalNumSubMapExprI)
public:
  using KivEvalValueSubMap::KivEvalValueSubMap;
  KivNum getSubstitutionAsNum() override;
};

// Maps of integer or float expressions: the last dimension takes the range of the node of the
// element expression (extracted on demand) once every index is bound, and narrows that node.
template <class Value>
class KivEvalExprSubMap : public KivEvalSubMapNode<KivEvalRangeNode<Value>> {
public:
  using KivEvalSubMapNode<KivEvalRangeNode<Value>>::KivEvalSubMapNode;
  void computeRange() override;
  void setRangeInternal(Value lo, Value hi) override;
  // The element expression at the key, selected once per evaluator stamp. A key that holds no
  // expression gets a new unnamed decision variable over 0..2^53-1 (integer for maps of integer
  // expressions), stored in the map, so that later lookups find it.
  KivExtractableI* makeValue() override;
  // The element expression (makeValue, without the hop through the base).
  KivExtractableI* getSubstitutionAsValue() override { return KivEvalExprSubMap::makeValue(); }
  // The element may hold decision variables at the last dimension.
  bool isDecisionExpr() const override { return this->isLastDimension(); }

private:
  // makeValue where the element is not an expression read through the levels the links kept: the
  // slice of subMapHere, and the variable made for a missing element (makeValueGeneral).
  [[gnu::noinline]] KivExtractableI* makeValueApart();
  [[gnu::noinline]] KivExtractableI* makeValueGeneral();
  // makeValueApart for any other link: the slice of subMapHere.
  [[gnu::noinline]] KivExtractableI* makeValueLinked();
  // makeValueApart for a root whose key is not an integer: its slice read through selectKeyedSlice's
  // steps without the integer ones.
  [[gnu::always_inline]] inline KivExtractableI* makeValueKeyed();
  // The node of the element expression; this link becomes its dependent.
  KivEvalNumExprI* elementNode();
};

class KivEvalIntExprSubMapExprI : public KivEvalExprSubMap<KivInt> {
  KIV_RTTI_DECLARE(KivEvalIntExprSubMapExprI)
public:
  using KivEvalExprSubMap::KivEvalExprSubMap;
};

class KivEvalNumExprSubMapExprI : public KivEvalExprSubMap<KivNum> {
  KIV_RTTI_DECLARE(KivEvalNumExprSubMapExprI)
public:
  using KivEvalExprSubMap::KivEvalExprSubMap;
};

// Maps of symbols: the symbol at the key once every index is bound at the last dimension.
class KivEvalSymbolSubMapExprI : public KivEvalSubMapNode<KivEvalAnyExprI> {
  KIV_RTTI_DECLARE(KivEvalSymbolSubMapExprI)
public:
  using KivEvalSubMapNode::KivEvalSubMapNode;
  void computeValue() override;
};

// Maps of sets (integer, float, symbol and tuple sets): the last dimension's value is the set at
// the key, borrowed from the map, once every index is bound; a link that holds slices is no set.
template <class Base>
class KivEvalCollectionSubMap : public KivEvalSubMapNode<Base> {
public:
  using KivEvalSubMapNode<Base>::KivEvalSubMapNode;
  bool isCollectionBound() override { return this->isLastDimension() && this->indicesBound(); }

protected:
  void computeCollection() override;
};

#define KIV_EVAL_COLLECTION_SUB_MAP(Class, Base)            \
  class Class : public KivEvalCollectionSubMap<Base> {      \
    KIV_RTTI_DECLARE(Class)                                 \
  public:                                                   \
    using KivEvalCollectionSubMap::KivEvalCollectionSubMap; \
  };

KIV_EVAL_COLLECTION_SUB_MAP(KivEvalIntCollectionSubMapExprI, KivEvalIntCollectionExprI)
KIV_EVAL_COLLECTION_SUB_MAP(KivEvalNumCollectionSubMapExprI, KivEvalFloatCollectionExprI)
KIV_EVAL_COLLECTION_SUB_MAP(KivEvalSymbolCollectionSubMapExprI, KivEvalSymbolCollectionExprI)
KIV_EVAL_COLLECTION_SUB_MAP(KivEvalTupleSetSubMapExprI, KivEvalTupleSetExprI)

#undef KIV_EVAL_COLLECTION_SUB_MAP

// The four links of a family: root and sub, and their last-dimension variants.
#define KIV_EVAL_SUB_MAP_LINK(Class, Parent) \
  class Class : public Parent {              \
    KIV_RTTI_DECLARE(Class)                  \
  public:                                    \
    using Parent::Parent;                    \
  };

KIV_EVAL_SUB_MAP_LINK(KivEvalIntSubMapRootI, KivEvalIntSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalIntSubMapSubI, KivEvalIntSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalIntSubMapRootLastDimI, KivEvalIntSubMapRootI)
KIV_EVAL_SUB_MAP_LINK(KivEvalIntSubMapSubLastDimI, KivEvalIntSubMapSubI)
KIV_EVAL_SUB_MAP_LINK(KivEvalNumSubMapRootI, KivEvalNumSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalNumSubMapSubI, KivEvalNumSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalNumSubMapRootLastDimI, KivEvalNumSubMapRootI)
KIV_EVAL_SUB_MAP_LINK(KivEvalNumSubMapSubLastDimI, KivEvalNumSubMapSubI)
KIV_EVAL_SUB_MAP_LINK(KivEvalIntExprSubMapRootI, KivEvalIntExprSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalIntExprSubMapSubI, KivEvalIntExprSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalIntExprSubMapRootLastDimI, KivEvalIntExprSubMapRootI)
KIV_EVAL_SUB_MAP_LINK(KivEvalIntExprSubMapSubLastDimI, KivEvalIntExprSubMapSubI)
KIV_EVAL_SUB_MAP_LINK(KivEvalNumExprSubMapRootI, KivEvalNumExprSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalNumExprSubMapSubI, KivEvalNumExprSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalNumExprSubMapRootLastDimI, KivEvalNumExprSubMapRootI)
KIV_EVAL_SUB_MAP_LINK(KivEvalNumExprSubMapSubLastDimI, KivEvalNumExprSubMapSubI)
KIV_EVAL_SUB_MAP_LINK(KivEvalIntCollectionSubMapRootI, KivEvalIntCollectionSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalIntCollectionSubMapSubI, KivEvalIntCollectionSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalIntCollectionSubMapRootLastDimI, KivEvalIntCollectionSubMapRootI)
KIV_EVAL_SUB_MAP_LINK(KivEvalIntCollectionSubMapSubLastDimI, KivEvalIntCollectionSubMapSubI)
KIV_EVAL_SUB_MAP_LINK(KivEvalNumCollectionSubMapRootI, KivEvalNumCollectionSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalNumCollectionSubMapSubI, KivEvalNumCollectionSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalNumCollectionSubMapRootLastDimI, KivEvalNumCollectionSubMapRootI)
KIV_EVAL_SUB_MAP_LINK(KivEvalNumCollectionSubMapSubLastDimI, KivEvalNumCollectionSubMapSubI)
KIV_EVAL_SUB_MAP_LINK(KivEvalSymbolCollectionSubMapRootI, KivEvalSymbolCollectionSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalSymbolCollectionSubMapSubI, KivEvalSymbolCollectionSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalSymbolCollectionSubMapRootLastDimI, KivEvalSymbolCollectionSubMapRootI)
KIV_EVAL_SUB_MAP_LINK(KivEvalSymbolCollectionSubMapSubLastDimI, KivEvalSymbolCollectionSubMapSubI)
KIV_EVAL_SUB_MAP_LINK(KivEvalTupleSetSubMapRootI, KivEvalTupleSetSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalTupleSetSubMapSubI, KivEvalTupleSetSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalTupleSetSubMapRootLastDimI, KivEvalTupleSetSubMapRootI)
KIV_EVAL_SUB_MAP_LINK(KivEvalTupleSetSubMapSubLastDimI, KivEvalTupleSetSubMapSubI)
KIV_EVAL_SUB_MAP_LINK(KivEvalSymbolSubMapRootI, KivEvalSymbolSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalSymbolSubMapSubI, KivEvalSymbolSubMapExprI)
KIV_EVAL_SUB_MAP_LINK(KivEvalSymbolSubMapRootLastDimI, KivEvalSymbolSubMapRootI)
KIV_EVAL_SUB_MAP_LINK(KivEvalSymbolSubMapSubLastDimI, KivEvalSymbolSubMapSubI)

#undef KIV_EVAL_SUB_MAP_LINK
