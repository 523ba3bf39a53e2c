// Light expression maps: the indexed decision expressions of a model ("dexpr int[ ]", "dexpr
// float[ ]"). A light map stores no items: it holds one generic expression written over index
// variables, the indexer of every dimension and those variables; an item is made when it is asked
// for, by the environment's expander binding the subscripts to the index variables, and wrapped in
// a map item expression (kiv/map_item_expr.h). Items with all-constant subscripts are kept in a
// table keyed by their key cells and handed out again. Also the iterators over a light map's
// positions.
#pragma once

#include <iosfwd>

#include "kiv/array.h"
#include "kiv/int_fixed_array.h"
#include "kiv/map.h"
#include "kiv/map_item_expr.h"

class KivTupleCellArrayI;

// The texts of one light map class.
struct KivIntExprMapLightTexts {
  static constexpr const char* ClassName = "KivIntExprMapLightI";
  static constexpr const char* SetAt = "can not call KivIntExprMapLightI::setAt";
  static constexpr const char* Copy = "Can not copy content for KivIntExprMapLightI";
  static constexpr const char* TooLarge = "the number of items of a KivIntExprMapLightI does not fit an integer";
};
struct KivNumExprMapLightTexts {
  static constexpr const char* ClassName = "KivNumExprMapLightI";
  static constexpr const char* SetAt = "can not call KivNumExprMapLightI::setAt";
  static constexpr const char* Copy = "Can not copy content for KivNumExprMapLightI";
  static constexpr const char* TooLarge = "the number of items of a KivNumExprMapLightI does not fit an integer";
};

template <class Expression, class Item, class Texts>
class KivExprMapLightBase : public KivAbstractMapI {
public:
  // One reference on the generic expression (never given back: the map's items may outlive it in
  // the expander's instantiations); copies of both arrays; one reference on every expression or
  // tuple-pattern index variable. KivIntExpr::KivOverflowOccurred when the product of the indexer
  // sizes does not fit an integer. KivWrongUsage with the class name when the arrays differ in
  // length, "ASSERT FAILED: Map Item is not an anyexpression." for an expression variable with
  // the bit 0x1000 and neither the integer nor the float bit.
  KivExprMapLightBase(KivEnvI* env, Expression* generic, const KivArray& indexers,
                      const KivQelObjectArray& indexVariables);
  // Releases the items, the index variables and the buffers.
  ~KivExprMapLightBase() override;

  Expression* getGenericExpr() const { return generic_; }
  const KivArray& getIndexers() const { return indexers_; }
  const KivQelObjectArray& getIndexVariables() const { return indexVariables_; }
  // The number of items made so far.
  KivInt getItemCount() const { return items_.getSize(); }
  // Gives back the map's reference on every item made so far and forgets them (later reads make
  // new ones): the model that uses them is about to end them.
  void releaseItems();

  KivDiscreteDataCollectionI* getIndexer(KivInt i) override;
  const char* getName() const override { return name_; }
  // A copy of the text in environment memory (null clears it); the old copy is given back.
  void setName(const char* name) override;
  KivInt getNbDim() const override { return indexers_.getSize(); }
  // The product of the indexer sizes, computed at each call; KivIntExpr::KivOverflowOccurred when it
  // does not fit an integer (the constructor refuses such a map the same way).
  KivInt getTotalSize() override;
  KivInt getSize() const override;
  // The item for one subscript per dimension (found in the table for all-constant subscripts,
  // else instantiated): KivMapOutOfBoundException (this map, the value, the generic expression)
  // for a constant subscript outside its indexer.
  KivQelObject getAt(const KivQelObjectArray& keys) override;
  KivQelObject getAt(const KivIntFixedArray& positions) override;
  // KivWrongUsage "can not call <class>::setAt".
  void setAt(const KivQelObjectArray& keys, const KivQelObject& value) override;
  void setAt(const KivIntFixedArray& positions, const KivQelObject& value) override;
  // "<class> : ", the name or "array", "[display of map item is not available]" per index
  // variable, " = ", the generic expression's address.
  void display(std::ostream& os) const override;
  // KivWrongUsage "Can not copy content for <class>".
  void copyContent(KivAbstractMapI* source) override;

protected:
  // The new expression for the subscripts, through the environment's expander
  // (KivExpanderI::instantiateIntDExpr / instantiateNumDExpr; KivWrongUsage "can not call
  // expander" when the environment has none).
  virtual Expression* instantiate(const KivQelObjectArray& subscripts) = 0;
  virtual std::int32_t itemTag() const = 0;

private:
  // Appends the key cell of one subscript; false when the subscript is not constant.
  bool addKeyCell(KivInt dimension, const KivQelObject& subscript);
  void checkInIndexer(KivInt dimension, const KivQelObject& value);
  const KivQelObjectArray& keysOf(const KivIntFixedArray& positions);

  Expression* generic_;
  KivArray indexers_;
  KivQelObjectArray indexVariables_;
  char* name_ = nullptr;
  KivTupleCellsDExprHash* table_ = nullptr;
  KivTupleCellArrayI* keyCells_ = nullptr;
  // The keys stored in the table (owned).
  KivArray keys_;
  // Holds one reference on every item made.
  KivNumExprArray items_;
};

class KivIntExprMapLightI : public KivExprMapLightBase<KivIntExprI, KivIntDExprI, KivIntExprMapLightTexts> {
  KIV_RTTI_DECLARE(KivIntExprMapLightI)
public:
  using KivExprMapLightBase::KivExprMapLightBase;
  ~KivIntExprMapLightI() override;

protected:
  KivIntExprI* instantiate(const KivQelObjectArray& subscripts) override;
  std::int32_t itemTag() const override { return KivTagIntExpr; }
};

class KivNumExprMapLightI : public KivExprMapLightBase<KivNumExprI, KivNumDExprI, KivNumExprMapLightTexts> {
  KIV_RTTI_DECLARE(KivNumExprMapLightI)
public:
  using KivExprMapLightBase::KivExprMapLightBase;
  ~KivNumExprMapLightI() override;

protected:
  KivNumExprI* instantiate(const KivQelObjectArray& subscripts) override;
  std::int32_t itemTag() const override { return KivTagNumExpr; }
};

// Walks the positions of a light map in row-major order (the last dimension fastest).
template <class Map>
class KivMapLightIteratorBase {
public:
  // Stands on the first position (ok false for a map without positions).
  explicit KivMapLightIteratorBase(Map* map) : map_(map) { start(map); }
  // Frees the position arrays.
  virtual ~KivMapLightIteratorBase();
  KivMapLightIteratorBase(const KivMapLightIteratorBase&) = delete;
  KivMapLightIteratorBase& operator=(const KivMapLightIteratorBase&) = delete;

  // Moves to the next position; the new ok.
  virtual bool next();
  // Moves one step at a depth (deeper positions restart at 0); whether it still stands on a position.
  virtual bool advance(KivInt level);
  // Takes the indexer sizes at the first start, then stands on the first position.
  virtual void start(Map* map);

  bool ok() const { return ok_ != 0; }
  const KivIntFixedArray& getPositions() const { return positions_; }
  // The item at the current positions.
  KivQelObject getItem() { return map_->getAt(positions_); }

private:
  Map* map_;
  KivIntFixedArray sizes_;
  KivIntFixedArray positions_;
  KivBool ok_ = 0;
};

class KivIntMapLightIterator : public KivMapLightIteratorBase<KivIntExprMapLightI> {
public:
  using KivMapLightIteratorBase::KivMapLightIteratorBase;
};

class KivNumMapLightIterator : public KivMapLightIteratorBase<KivNumExprMapLightI> {
public:
  using KivMapLightIteratorBase::KivMapLightIteratorBase;
};
